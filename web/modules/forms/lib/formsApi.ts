// The form builder's server calls the lists, the submission view and the designer share.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf, listOf } from '@core/http/storeCalls'
import type { Coordinates } from './coordinates'
import type { FormField, Id, Responses } from './fields'

export interface Recipient {
  email: string
  sent_at: string | null
}

export interface FormTemplate {
  id: Id
  name: string
  description?: string | null
  form_reference?: string
  status: 'draft' | 'published' | 'archived'
  version?: number
  field_count?: number
  submission_count?: number
  fields: FormField[]
  settings?: Record<string, unknown> | null
  source_type?: 'designed' | 'imported'
  source_pdf_path?: string | null
  source_pdf_pages?: number | null
  field_coordinates?: Coordinates | null
  portal_token?: string | null
  portal_url?: string | null
  access_type?: 'public' | 'private' | 'otp'
  access_recipients?: Recipient[]
  updated_at?: string
}

export interface Submission {
  id: Id
  template_id: Id
  template_name?: string | null
  template_fields?: FormField[]
  submission_reference?: string
  status: 'submitted' | 'locked' | 'finalized'
  locked_at?: string | null
  submitted_by_name?: string | null
  created_at?: string
  responses?: Responses
}

export const TEMPLATE_COLORS: Record<string, string> = { draft: 'warning', published: 'success', archived: 'default' }
export const SUBMISSION_COLORS: Record<string, string> = { submitted: 'primary', locked: 'warning', finalized: 'success' }

export async function listTemplates(params: Record<string, unknown> = {}): Promise<FormTemplate[]> {
  return listOf<FormTemplate>(dataOf((await api.get('/forms-templates', { params })).data))
}

export async function getTemplate(id: Id): Promise<FormTemplate> {
  return dataOf<FormTemplate>((await api.get(apiPath`/forms-templates/${id}`)).data)
}

export async function listSubmissions(params: Record<string, unknown> = {}): Promise<Submission[]> {
  return listOf<Submission>(dataOf((await api.get('/forms-submissions', { params })).data))
}

export async function getSubmission(id: Id): Promise<Submission> {
  return dataOf<Submission>((await api.get(apiPath`/forms-submissions/${id}`)).data)
}

/** A submission's step (lock, unlock, finalize); the answer carries only what changed. */
export async function stepSubmission(id: Id, step: 'lock' | 'unlock' | 'finalize'): Promise<Partial<Submission>> {
  return dataOf<Partial<Submission>>((await api.post(apiPath`/forms-submissions/${id}/${step}`)).data)
}
