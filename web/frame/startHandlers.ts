// The stores whose hooks must be registered before core listens for events.
import '@frame/stores/tabs'
import '@frame/stores/explorer'
import '@modules/inbox/stores/inbox'
