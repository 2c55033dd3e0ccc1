// The icon fonts' style sheets (several hundred kilobytes of rules). Loaded
// apart from the entry, so they never hold back the first paint; an icon
// shows as soon as its sheet has arrived.
import '@mdi/font/css/materialdesignicons.css'
import '@fortawesome/fontawesome-free/css/all.min.css'
