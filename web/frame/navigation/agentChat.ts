// The agent chat as the navigation hands it requests: the merge of two
// contacts, the palette's agent commands.
import { useAgentStore } from '../../modules/agent/stores/agent'
import type { AgentChat } from '../search/commands'

export function agentChat(): AgentChat {
  return useAgentStore() as unknown as AgentChat
}

/** Shows the chat and sends it a request; fails when the chat cannot take it. */
export async function askAgent(text: string): Promise<void> {
  window.dispatchEvent(new CustomEvent('open-chat-panel'))
  const agent = agentChat()
  if (typeof agent.sendMessage !== 'function') throw new Error('The agent chat is not available')
  await agent.sendMessage(text)
}
