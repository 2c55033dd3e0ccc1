// The workspace simulator for unit tests, with both HTTP clients made to trust
// its per-run certificate authority (the test's transport, not a stand-in for
// the server).
import { readFileSync } from 'node:fs'
import { request } from 'node:http'
import { Agent, request as httpsRequest } from 'node:https'
import type { AxiosInstance } from 'axios'
// @ts-expect-error the simulator is plain JavaScript
import { startSimulator } from '../../../simulator/src/index.mjs'

export interface SimUser {
  id: number
  name: string
  email: string
  token: string
  password: string
  /** The six digits the user's authenticator shows for this run. */
  authenticatorCode: string
}

export interface SimWorkspace {
  slug: string
  id: string
  name: string
  domain: string
  origin: string
  users: SimUser[]
}

export interface Simulator {
  origin: string
  domain: string
  caPath: string
  controlUrl: string
  controlToken: string
  /** The fixture shop the scripted planner sends agent views to. */
  shopOrigin: string
  workspaces: SimWorkspace[]
  control(method: string, path: string, body?: unknown): Promise<unknown>
  stop(): Promise<void>
}

// The simulator's own control helper uses the global fetch, which the test
// DOM replaces with a browser-like one; the control plane is called directly.
function callControl(sim: Simulator, method: string, path: string, body?: unknown): Promise<unknown> {
  const payload = body === undefined ? undefined : JSON.stringify(body)
  return new Promise((resolve, reject) => {
    const req = request(
      `${sim.controlUrl}${path}`,
      {
        method,
        headers: {
          Authorization: `Bearer ${sim.controlToken}`,
          ...(payload ? { 'Content-Type': 'application/json' } : {}),
        },
      },
      (res) => {
        let text = ''
        res.setEncoding('utf8')
        res.on('data', (chunk) => (text += chunk))
        res.on('end', () => {
          if ((res.statusCode ?? 500) >= 400) reject(new Error(`control ${method} ${path}: ${res.statusCode} ${text}`))
          else resolve(text ? JSON.parse(text) : null)
        })
      },
    )
    req.on('error', reject)
    req.end(payload)
  })
}

export async function startTestSimulator(options: Record<string, unknown> = {}): Promise<Simulator> {
  const sim = (await startSimulator(options)) as Simulator
  sim.control = (method, path, body) => callControl(sim, method, path, body)
  return sim
}

export function trustSimulator(sim: Simulator, ...clients: AxiosInstance[]): void {
  const agent = new Agent({ ca: readFileSync(sim.caPath) })
  for (const client of clients) {
    client.defaults.adapter = 'http'
    client.defaults.httpsAgent = agent
  }
}

export interface LoggedRequest {
  method: string
  path: string
  status: number
  bearer?: boolean
  headers: Record<string, string>
  [field: string]: unknown
}

export async function requestsTo(sim: Simulator, path: string): Promise<LoggedRequest[]> {
  const log = (await sim.control('GET', '/control/requests')) as { requests?: LoggedRequest[] } | LoggedRequest[]
  const list = Array.isArray(log) ? log : (log.requests ?? [])
  return list.filter((r) => r.path === path)
}

/**
 * Signs in through the workspace's desktop sign-in page, as the system browser
 * would, and returns the `vask://connect` link it ends in.
 */
export function signInLink(sim: Simulator, workspace: SimWorkspace, user: SimUser = workspace.users[0]): Promise<string> {
  const form = new URLSearchParams({ email: user.email, password: user.password, desktop: 'osx' }).toString()
  return new Promise((resolve, reject) => {
    const req = httpsRequest(
      `${workspace.origin}/login`,
      {
        method: 'POST',
        ca: readFileSync(sim.caPath),
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      },
      (res) => {
        res.resume()
        const location = res.headers.location
        if (res.statusCode === 302 && location?.startsWith('vask://')) resolve(location)
        else reject(new Error(`sign-in answered ${res.statusCode}`))
      },
    )
    req.on('error', reject)
    req.end(form)
  })
}

/** A fresh bearer token for a user, minted by a real sign-in. */
export async function freshToken(sim: Simulator, workspace: SimWorkspace, user?: SimUser): Promise<string> {
  const link = new URL(await signInLink(sim, workspace, user))
  return link.searchParams.get('token')!
}

/**
 * Signs the page's `api` client in to a workspace of the simulator, as a
 * session start leaves it: bound to the workspace, with a fresh token in the
 * tenant store. Imports the modules of the current module graph, so a test
 * that resets modules calls it after the reset.
 */
export async function signInApi(sim: Simulator, workspace: SimWorkspace = sim.workspaces[0]): Promise<string> {
  const token = await freshToken(sim, workspace)
  const { api } = await import('../http/api')
  const { bindWorkspace } = await import('../http/globalClient')
  const { useTenantStore } = await import('../stores/tenant')
  trustSimulator(sim, api)
  bindWorkspace(workspace.id, workspace.origin, token)
  useTenantStore().setToken(token)
  return token
}

/**
 * A `fetch` that trusts the simulator's authority, for code that streams with
 * a plain fetch (the test DOM's own fetch trusts only the system's roots). The
 * body is handed over as it arrives; an abort cuts the request or the read.
 */
export function trustingFetch(sim: Simulator): typeof fetch {
  const ca = readFileSync(sim.caPath)
  return (input, init = {}) =>
    new Promise<Response>((resolve, reject) => {
      const signal = init.signal ?? undefined
      const aborted = () => new DOMException('The operation was aborted.', 'AbortError')
      if (signal?.aborted) return reject(aborted())
      const headers = Object.fromEntries(new Headers(init.headers).entries())
      const req = httpsRequest(String(input), { method: init.method ?? 'GET', headers, ca, agent: false }, (res) => {
        const body = new ReadableStream<Uint8Array>({
          start(controller) {
            res.on('data', (chunk: Buffer) => controller.enqueue(new Uint8Array(chunk)))
            res.on('end', () => controller.close())
            // As a browser does: an abort fails the read as an abort, a lost connection as a network error.
            const fail = () => controller.error(signal?.aborted ? aborted() : new TypeError('network error'))
            res.on('aborted', fail)
            res.on('error', fail)
          },
          cancel() {
            req.destroy()
          },
        })
        const answerHeaders = new Headers()
        for (const [name, value] of Object.entries(res.headers)) if (typeof value === 'string') answerHeaders.set(name, value)
        const status = res.statusCode ?? 500
        resolve(new Response([204, 304].includes(status) ? null : body, { status, headers: answerHeaders }))
      })
      signal?.addEventListener('abort', () => req.destroy(aborted()), { once: true })
      req.on('error', (error) => reject(signal?.aborted ? aborted() : error))
      req.end(typeof init.body === 'string' ? init.body : undefined)
    })
}
