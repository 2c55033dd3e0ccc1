import { createApp } from 'vue'
import { createVuetify } from 'vuetify'
import '@mdi/font/css/materialdesignicons.css'
import 'vuetify/styles'
import './style.css'
import StartView from './StartView.vue'

const vuetify = createVuetify({
  theme: { defaultTheme: 'dark' },
  icons: { defaultSet: 'mdi' },
})

createApp(StartView).use(vuetify).mount('#app')
