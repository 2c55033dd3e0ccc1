// How the terminal looks.
import type { ITerminalOptions } from '@xterm/xterm'

export const TERMINAL_OPTIONS: ITerminalOptions = {
  fontFamily: "'SF Mono', 'Menlo', 'Monaco', 'Courier New', monospace",
  fontSize: 13,
  lineHeight: 1.4,
  cursorBlink: true,
  cursorStyle: 'bar',
  scrollback: 5000,
  theme: {
    background: '#1a1a2e',
    foreground: '#e0e0e0',
    cursor: '#64ffda',
    cursorAccent: '#1a1a2e',
    selectionBackground: 'rgba(100, 255, 218, 0.2)',
    black: '#1a1a2e',
    red: '#ff6b6b',
    green: '#64ffda',
    yellow: '#ffd93d',
    blue: '#6c63ff',
    magenta: '#c084fc',
    cyan: '#22d3ee',
    white: '#e0e0e0',
    brightBlack: '#4a4a6a',
    brightRed: '#ff8787',
    brightGreen: '#7fffd4',
    brightYellow: '#ffe066',
    brightBlue: '#818cf8',
    brightMagenta: '#d8b4fe',
    brightCyan: '#67e8f9',
    brightWhite: '#ffffff',
  },
}
