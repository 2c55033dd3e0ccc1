// Imported first by the page's entry, so the WebRTC globals exist before any
// other module looks for them.
import { installInDesktop } from './rtcPeer'

installInDesktop()
