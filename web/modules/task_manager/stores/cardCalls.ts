// The requests of one card's detail: archive, comments, attachments and members.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import type { ProjectCard } from '../lib/boardRules'

type Id = string | number

export interface CardComment {
  id: Id
  content: string
  author?: { id?: Id; name?: string } | null
  author_id?: Id | null
  author_type?: string
  created_at?: string
}

export interface CardAttachment {
  id: Id
  name?: string
  external_url?: string | null
  url?: string | null
  thumb_url?: string | null
  is_image?: boolean
  is_cover?: boolean
  uploader_name?: string | null
  created_at?: string
}

const base = (project: Id, card: Id) => apiPath`/ext/task_manager/${project}/cards/${card}`

export const archiveCard = async (project: Id, card: Id, archived: boolean) =>
  dataOf<ProjectCard>((await api.post(`${base(project, card)}/${archived ? 'archive' : 'unarchive'}`)).data)

export const fetchComments = async (project: Id, card: Id) =>
  listOf<CardComment>(dataOf((await api.get(`${base(project, card)}/comments`)).data))
export const postComment = async (project: Id, card: Id, content: string) =>
  dataOf<CardComment>((await api.post(`${base(project, card)}/comments`, { content })).data)
export const deleteComment = async (project: Id, card: Id, comment: Id) =>
  void (await api.delete(`${base(project, card)}${apiPath`/comments/${comment}`}`))

export const fetchAttachments = async (project: Id, card: Id) =>
  listOf<CardAttachment>(dataOf((await api.get(`${base(project, card)}/attachments`)).data))
export async function uploadAttachment(project: Id, card: Id, file: File) {
  const form = new FormData()
  form.append('file', file)
  return dataOf<CardAttachment>((await api.post(`${base(project, card)}/attachments`, form)).data)
}
export const deleteAttachment = async (project: Id, card: Id, attachment: Id) =>
  void (await api.delete(`${base(project, card)}${apiPath`/attachments/${attachment}`}`))
export const setCover = async (project: Id, card: Id, attachment: Id) =>
  dataOf<CardAttachment>((await api.patch(`${base(project, card)}${apiPath`/attachments/${attachment}/cover`}`)).data)

export interface CardMember {
  id: Id
  name?: string
  email?: string
}

export const addMember = async (project: Id, card: Id, user: Id) =>
  listOf<CardMember>(dataOf((await api.post(`${base(project, card)}/members`, { user_id: user })).data))
export const removeMember = async (project: Id, card: Id, user: Id) =>
  listOf<CardMember>(dataOf((await api.delete(`${base(project, card)}${apiPath`/members/${user}`}`)).data))
