// The icon of each node type, wherever steps are listed.
export const STEP_ICONS: Record<string, string> = {
  trigger: 'mdi-flash',
  action: 'mdi-cog',
  condition: 'mdi-call-split',
  ai_step: 'mdi-robot-outline',
  transform: 'mdi-swap-horizontal',
  delay: 'mdi-timer-sand',
  loop: 'mdi-repeat',
  notify: 'mdi-bell-outline',
  webhook_out: 'mdi-webhook',
}

export const stepIcon = (type: string) => STEP_ICONS[type] ?? 'mdi-puzzle-outline'
