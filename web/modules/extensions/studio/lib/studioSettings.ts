// The outside addresses the studio offers, fixed when the page is built.
import { settings } from '@core/config/settings'

const value = import.meta.env.VITE_DEVELOPER_CONSOLE_URL as string | undefined

export const studioSettings = Object.freeze({
  docsUrl: settings.developerDocs,
  consoleUrl: typeof value === 'string' && value.trim() !== '' ? value.trim() : 'https://developers.vask.app/console',
})
