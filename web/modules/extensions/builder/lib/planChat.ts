// The build planner's chat: the user's message, then the planner's reply read
// from the event stream as it arrives. The reply is one message object held by
// reference, so a reload that replaces the list does not get its later chunks.
// The stream is aborted when its owner's scope ends.
import { getCurrentScope, onScopeDispose, ref, type Ref } from 'vue'
import { apiPath } from '@core/http/apiPath'
import { describeError } from '@core/logging/describeError'
import { isAbort, postEventStream } from '../../stream/postEventStream'
import { cleanPlannerText } from './plannerText'
import type { BuildId, ChatEntry } from '../stores/extensionBuilder'

export interface ChatMessage {
  role: 'user' | 'assistant'
  content: string
  timestamp: number
  /** False while the planner's reply streams in. */
  complete: boolean
}

export const CHAT_STATUSES = ['plan_review', 'build_paused', 'security_review', 'deployed']

/** The stored chat as shown: never the server's own review notes, planner text cleaned. */
export function chatFromRecord(entries: ChatEntry[] | null | undefined): ChatMessage[] {
  return (entries ?? [])
    .filter((m) => m?.meta?.type !== 'auto_review')
    .map((m) => {
      const role = m.role === 'user' ? 'user' : 'assistant'
      const at = Date.parse(String(m.timestamp ?? ''))
      const content = typeof m.content === 'string' ? m.content : ''
      return {
        role,
        content: role === 'assistant' ? cleanPlannerText(content) : content,
        timestamp: Number.isNaN(at) ? Date.now() : at,
        complete: true,
      }
    })
}

interface PlannerEvent {
  type?: unknown
  text?: unknown
}

export function usePlanChat(buildId: () => BuildId, messages: Ref<ChatMessage[]>, changed: () => void = () => {}) {
  const typing = ref(false)
  let running: AbortController | null = null

  function abort(): void {
    running?.abort()
  }

  async function send(text: string): Promise<void> {
    const message = text.trim()
    // One reply at a time: the input waits for the planner.
    if (!message || running) return
    const controller = new AbortController()
    running = controller
    messages.value.push({ role: 'user', content: message, timestamp: Date.now(), complete: true })
    typing.value = true
    changed()
    let reply: ChatMessage | null = null
    try {
      const answer = await postEventStream(
        apiPath`/extension-builder/${buildId()}/plan-chat`,
        { message },
        {
          signal: controller.signal,
          onOpen: () => {
            messages.value.push({ role: 'assistant', content: '', timestamp: Date.now(), complete: false })
            // The list's own (reactive) copy: later chunks go to it whatever the list becomes.
            reply = messages.value[messages.value.length - 1]!
          },
          onEvent: ({ data }) => {
            const event = (data ?? {}) as PlannerEvent
            if (!reply) return
            if (event.type === 'text' && typeof event.text === 'string') reply.content += event.text
            else if (event.type === 'strip_signal') reply.content = cleanPlannerText(reply.content)
            else if (event.type === 'done') {
              reply.content = cleanPlannerText(reply.content)
              reply.complete = true
            }
            changed()
          },
        },
      )
      if (!answer.ok) console.error('Plan chat failed:', answer.status)
    } catch (error) {
      if (!isAbort(error)) console.error('Plan chat error:', describeError(error))
    } finally {
      if (running === controller) {
        running = null
        typing.value = false
      }
      const last = reply as ChatMessage | null
      if (last) last.complete = true
      changed()
    }
  }

  if (getCurrentScope()) onScopeDispose(abort)
  return { typing, send, abort }
}
