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

/** The message of the verb a step is read with, on its card and in its panel. */
export const STEP_VERBS: Record<string, string> = {
  trigger: 'card_verb_when',
  action: 'verb_do',
  transform: 'verb_do',
  condition: 'verb_if',
  ai_step: 'verb_ask_ai',
  delay: 'verb_wait',
  loop: 'verb_for_each',
  notify: 'verb_notify',
  webhook_out: 'card_verb_send',
}
