// The workspace server's Slack calls. Every Slack id goes into the path
// through `apiPath`; answers are read tolerantly.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { isDesktop } from '@core/bridge/native'
import type { SlackMessage } from './slackMessages'

export type Id = string | number

export interface SlackConnection {
  id: Id
  team_id: string
  team_name: string
  created_at?: string
  mcp_server_id?: Id | null
}

export interface SlackChannelRow {
  id: string
  name: string
  is_private?: boolean
  topic?: string
  num_members?: number
}

export interface SlackMemberRow {
  id: string
  name?: string
  display_name?: string
}

export interface RecentMessage {
  channel_id: string
  channel_name?: string
  is_private?: boolean
  ts: string
  text?: string
  user_name?: string
  user_avatar?: string
}

export interface MessagePage {
  messages: SlackMessage[]
  has_more: boolean
  next_cursor: string | null
}

export interface MemberLink {
  id: Id
  slack_user_id: string
  user_id: Id
  source?: 'auto' | 'manual'
  slack_name?: string
  user_name?: string
}

const listIn = <T>(data: unknown, key: string): T[] => {
  const list = (data as Record<string, unknown> | null)?.[key]
  return Array.isArray(list) ? (list as T[]) : []
}

function pageOf(data: unknown): MessagePage {
  const body = (data ?? {}) as Record<string, unknown>
  return {
    messages: listIn<SlackMessage>(body, 'messages'),
    has_more: body.has_more === true,
    next_cursor: typeof body.next_cursor === 'string' && body.next_cursor !== '' ? body.next_cursor : null,
  }
}

const cursorParams = (cursor: string | null) => (cursor ? { params: { cursor } } : undefined)

export const slackApi = {
  async connections(): Promise<SlackConnection[]> {
    return listIn((await api.get('/slack/connections')).data, 'connections')
  },
  /** Slack's authorisation address, marked for the desktop shell inside it. */
  async oauthAddress(): Promise<string | null> {
    const answer = await api.post('/slack/oauth/initiate', isDesktop ? { desktop: 'osx' } : {})
    const url = (answer.data as { url?: unknown } | null)?.url
    return typeof url === 'string' ? url : null
  },
  disconnect: (connection: Id) => api.delete(apiPath`/slack/${connection}`),
  async channels(connection: Id): Promise<SlackChannelRow[]> {
    return listIn((await api.get(apiPath`/slack/${connection}/channels`)).data, 'channels')
  },
  async members(connection: Id): Promise<SlackMemberRow[]> {
    return listIn((await api.get(apiPath`/slack/${connection}/users`)).data, 'users')
  },
  async recent(connection: Id): Promise<RecentMessage[]> {
    return listIn((await api.get(apiPath`/slack/${connection}/recent`, { params: { limit: 25 } })).data, 'messages')
  },
  async channelMessages(connection: Id, channel: string, cursor: string | null = null): Promise<MessagePage> {
    return pageOf((await api.get(apiPath`/slack/${connection}/channels/${channel}/messages`, cursorParams(cursor))).data)
  },
  postMessage: (connection: Id, channel: string, text: string) =>
    api.post(apiPath`/slack/${connection}/channels/${channel}/messages`, { text }),
  upload(connection: Id, channel: string, file: File, comment: string) {
    const form = new FormData()
    form.append('file', file, file.name)
    form.append('initial_comment', comment)
    return api.post(apiPath`/slack/${connection}/channels/${channel}/upload`, form)
  },
  sendDocument: (connection: Id, channel: string, documentId: Id, comment = '') =>
    api.post(apiPath`/slack/${connection}/channels/${channel}/upload-document`, { document_id: documentId, initial_comment: comment }),
  sendFile: (connection: Id, channel: string, fileId: Id, comment = '') =>
    api.post(apiPath`/slack/${connection}/channels/${channel}/upload-vask-file`, { file_id: fileId, initial_comment: comment }),
  shareFlight: (connection: Id, channel: string, flightId: Id, source: 'flights_and_stays' | 'expedia') =>
    api.post(apiPath`/slack/${connection}/channels/${channel}/share-flight`, { flight_id: flightId, source }),
  async dmMessages(connection: Id, member: string, cursor: string | null = null): Promise<MessagePage> {
    return pageOf((await api.get(apiPath`/slack/${connection}/dm/${member}/messages`, cursorParams(cursor))).data)
  },
  postDm: (connection: Id, member: string, text: string) => api.post(apiPath`/slack/${connection}/dm/${member}/messages`, { text }),
  saveToFiles: (connection: Id, body: { proxy_url: string; file_name: string; mime_type: string; folder_id: Id | null }) =>
    api.post(apiPath`/slack/${connection}/save-to-files`, body),
  async links(connection: Id): Promise<MemberLink[]> {
    return listIn((await api.get(apiPath`/slack/${connection}/user-map`)).data, 'links')
  },
  link: (connection: Id, slackUserId: string, userId: Id) =>
    api.post(apiPath`/slack/${connection}/user-map`, { slack_user_id: slackUserId, user_id: userId }),
  unlink: (connection: Id, slackUserId: string) => api.delete(apiPath`/slack/${connection}/user-map/${slackUserId}`),
  async autoMatch(connection: Id): Promise<{ linked: number; unmatched: number; note: string | null }> {
    const body = ((await api.post(apiPath`/slack/${connection}/user-map/auto-match`, {})).data ?? {}) as Record<string, unknown>
    return {
      linked: Number(body.linked) || 0,
      unmatched: Number(body.unmatched) || 0,
      note: typeof body.note === 'string' && body.note ? body.note : null,
    }
  },
}
