// One list of messages read page by page: the newest page first, then older
// pages by cursor while there are more; a reload starts again from the newest.
import { ref, shallowRef } from 'vue'
import { describeError } from '@core/logging/describeError'
import { mergeMessages, type SlackMessage } from './slackMessages'
import type { MessagePage } from './slackApi'

export function useMessageFeed(load: (cursor: string | null) => Promise<MessagePage>) {
  const messages = shallowRef<SlackMessage[]>([])
  const loading = ref(false)
  const loadingMore = ref(false)
  const loadFailed = ref(false)
  const hasMore = ref(false)
  let cursor: string | null = null
  let generation = 0
  // Live messages heard while the newest page loads: the page may have been read before they came.
  let heard: SlackMessage[] | null = null

  async function reload(): Promise<void> {
    const mine = ++generation
    loading.value = messages.value.length === 0
    loadFailed.value = false
    heard = []
    try {
      const page = await load(null)
      if (mine !== generation) return
      messages.value = mergeMessages(heard ?? [], page.messages)
      hasMore.value = page.has_more && page.next_cursor !== null
      cursor = page.next_cursor
    } catch (error) {
      if (mine !== generation) return
      console.error('Slack messages failed to load:', describeError(error))
      loadFailed.value = true
    } finally {
      if (mine === generation) {
        loading.value = false
        heard = null
      }
    }
  }

  async function loadMore(): Promise<void> {
    if (!hasMore.value || loadingMore.value || cursor === null) return
    const mine = generation
    loadingMore.value = true
    try {
      const page = await load(cursor)
      if (mine !== generation) return
      messages.value = mergeMessages(messages.value, page.messages)
      hasMore.value = page.has_more && page.next_cursor !== null
      cursor = page.next_cursor
    } catch (error) {
      console.error('Older Slack messages failed to load:', describeError(error))
    } finally {
      loadingMore.value = false
    }
  }

  /** A live message, first in the list (the view shows oldest first). */
  function receive(message: SlackMessage): void {
    heard?.push(message)
    messages.value = mergeMessages([message], messages.value)
  }

  return { messages, loading, loadingMore, loadFailed, hasMore, reload, loadMore, receive }
}
