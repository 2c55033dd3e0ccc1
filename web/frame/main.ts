// The page's entry. The stores below answer events from outside (deep links,
// menu choices, the realtime client) through hooks they register with core
// when they load; loading them before core starts means such an event during
// start-up already finds its handler.
import '@core/bridge/rtcGlobals'
import '@frame/stores/tabs'
import '@frame/stores/explorer'
import '@modules/inbox/stores/inbox'
import { provideWorkspaceView } from '@core/views/workspaceView'
import { start } from '@core/main'

provideWorkspaceView(() => import('./TenantAppAuthorised.vue'))
void start()
