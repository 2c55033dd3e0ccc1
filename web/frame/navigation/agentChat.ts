// The agent chat as the navigation hands it requests: the merge of two
// contacts, the palette's agent commands.
import type { AgentChat } from '../search/commands'

let chat: AgentChat | null = null

/** The chat installs itself here when it mounts. */
export function provideAgentChat(agent: AgentChat | null): void {
  chat = agent
}

export function agentChat(): AgentChat | null {
  return chat
}

/** Shows the chat and sends it a request; fails when no chat can take it. */
export async function askAgent(text: string): Promise<void> {
  window.dispatchEvent(new CustomEvent('open-chat-panel'))
  const agent = agentChat()
  if (!agent?.sendMessage) throw new Error('The agent chat is not available')
  await agent.sendMessage(text)
}
