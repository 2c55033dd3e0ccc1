// The realtime client's libraries, loaded apart from the page's entry.
export { default as Echo } from 'laravel-echo'
export { default as Pusher } from 'pusher-js'
