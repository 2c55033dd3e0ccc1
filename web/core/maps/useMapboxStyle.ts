// The map style that follows the interface theme.
import { computed } from 'vue'
import { useTheme } from 'vuetify'
import { styleAddress } from './mapService'

export function useMapboxStyle() {
  const theme = useTheme()
  const isDark = computed(() => theme.current.value.dark)
  const styleName = computed(() => (isDark.value ? 'dark-v11' : 'light-v11'))
  const styleUrl = computed(() => styleAddress(isDark.value))
  return { styleUrl, isDark, styleName }
}
