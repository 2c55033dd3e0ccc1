// The brief tab's own calls: the brief itself under the context's base, and
// its extension's deploy request and bundle upload.
import { api } from '@core/http/api'
import { apiPath } from '@core/http/apiPath'
import { dataOf } from '@core/http/storeCalls'
import { errorPayload } from '@core/http/serverError'
import { useExtensionStudioStore, type BriefId, type BriefSummary } from '../../stores/extensionStudio'
import type { UploadAnswer } from './briefTexts'

const path = (id: BriefId, tail = '') => useExtensionStudioStore().briefPath(id, tail)

export async function getBrief(id: BriefId): Promise<BriefSummary> {
  return dataOf<BriefSummary>((await api.get(path(id))).data)
}

export async function saveBrief(id: BriefId, brief: Record<string, unknown>): Promise<BriefSummary> {
  return dataOf<BriefSummary>((await api.put(path(id), { brief })).data)
}

export async function approveProposed(id: BriefId): Promise<void> {
  await api.post(path(id, '/approve-proposed'))
}

/** Rejects a proposal or archives a brief: the server tells them apart. */
export async function removeBrief(id: BriefId): Promise<void> {
  await api.delete(path(id))
}

export async function requestDeploy(extensionId: number): Promise<void> {
  await api.post(apiPath`/developer/extensions/${extensionId}/request-deploy`)
}

export async function uploadBundle(extensionId: number, bundle: File): Promise<UploadAnswer> {
  const form = new FormData()
  form.append('bundle', bundle)
  return dataOf<UploadAnswer>((await api.post(apiPath`/developer/extensions/${extensionId}/upload-bundle`, form)).data) ?? {}
}

/** The error code of a failed upload: `error.code`, else a bare `code`. */
export function uploadErrorCode(error: unknown): string | null {
  const payload = errorPayload(error)
  const nested = payload?.error
  const code = nested && typeof nested === 'object' ? (nested as { code?: unknown }).code : payload?.code
  return typeof code === 'string' ? code : null
}
