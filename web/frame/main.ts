// The page's entry. The stores of startHandlers answer events from outside
// (deep links, menu choices, the realtime client) through hooks they register
// with core when they load; core installs its listeners once they have, so
// such an event during start-up already finds its handler. They load beside
// the entry: the connect screen never runs them.
import '@core/bridge/rtcGlobals'
import { provideWorkspaceView } from '@core/views/workspaceView'
import { start } from '@core/main'

provideWorkspaceView(() => import('./TenantAppAuthorised.vue'))
void start(import('./startHandlers'))
