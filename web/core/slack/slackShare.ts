// Sending a workspace file or document into a channel of the workspace's
// connected Slack workspace: where it can go (the first connection's channels
// and members) and the comment that goes with it.
import { api } from '../http/api'
import { apiPath } from '../http/apiPath'

export interface SlackConnection {
  id: string | number
  team_name?: string
}

export interface SlackChannel {
  id: string
  name: string
  is_private?: boolean
}

export interface SlackMember {
  id: string
  name?: string
  display_name?: string
}

export interface SlackTargets {
  /** Null when the workspace has no Slack workspace connected. */
  connection: SlackConnection | null
  channels: SlackChannel[]
  members: SlackMember[]
}

/** A card another area shares (a trip, a flight): its title and whatever fields it carries. */
export interface SlackCard {
  title: string
  [field: string]: unknown
}

export type SlackItem = { fileId: string | number } | { documentId: string | number } | { card: SlackCard }

const listIn = <T>(data: unknown, key: string): T[] => {
  const list = (data as Record<string, unknown> | null)?.[key]
  return Array.isArray(list) ? (list as T[]) : []
}

/** The first connection with its channels and members; failures are the caller's. */
export async function loadSlackTargets(): Promise<SlackTargets> {
  const connection = listIn<SlackConnection>((await api.get('/slack/connections')).data, 'connections')[0] ?? null
  if (!connection) return { connection: null, channels: [], members: [] }
  const [channels, members] = await Promise.all([
    api.get(apiPath`/slack/${connection.id}/channels`),
    api.get(apiPath`/slack/${connection.id}/users`),
  ])
  return { connection, channels: listIn(channels.data, 'channels'), members: listIn(members.data, 'users') }
}

/** Each chosen member as a Slack mention, then the note, joined by blanks. */
export function slackComment(mentionIds: readonly string[], note: string): string {
  return [...mentionIds.map((id) => `<@${id}>`), note.trim()].filter((part) => part !== '').join(' ')
}

/** A file or document goes with the comment; a card with its mentions and the note as its context. */
export async function sendToSlack(
  connectionId: string | number,
  channelId: string,
  item: SlackItem,
  comment: string,
  mentions: { ids: readonly string[]; note: string } = { ids: [], note: '' },
): Promise<void> {
  if ('card' in item) {
    await api.post(apiPath`/slack/${connectionId}/channels/${channelId}/share-card`, {
      ...item.card,
      mention_user_ids: [...mentions.ids],
      context: mentions.note.trim(),
    })
  } else if ('fileId' in item) {
    await api.post(apiPath`/slack/${connectionId}/channels/${channelId}/upload-vask-file`, {
      file_id: item.fileId,
      initial_comment: comment,
    })
  } else {
    await api.post(apiPath`/slack/${connectionId}/channels/${channelId}/upload-document`, {
      document_id: item.documentId,
      initial_comment: comment,
    })
  }
}

export const memberName = (member: SlackMember): string => member.display_name || member.name || member.id
