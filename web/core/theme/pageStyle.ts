// The page-wide font rules of the widgets, added once.
const STYLE_ID = 'vask-widget-fonts'

const FONT_STACK = `'Inter', -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, Ubuntu, Cantarell, 'Helvetica Neue', Arial, sans-serif`

// Icon glyphs keep their own fonts: the icon classes name them directly.
const RULES = `
.v-application, .v-btn, .v-card, .v-list-item, .v-field, .v-label, .v-toolbar-title, .v-tab, .v-chip, .v-alert {
  font-family: ${FONT_STACK};
}
.v-icon[class*='fa-']::before { font-size: 1em; }
.v-btn .v-icon[class*='fa-']::before { font-size: 0.7em; }
.v-btn--icon .v-icon[class*='fa-']::before { font-size: 0.55em; }
`

export function installPageStyle(): void {
  if (typeof document === 'undefined' || document.getElementById(STYLE_ID)) return
  const style = document.createElement('style')
  style.id = STYLE_ID
  style.textContent = RULES
  document.head.appendChild(style)
}
