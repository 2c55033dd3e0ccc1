#!/usr/bin/env node
// The desktop's web browser for the tests: the program opens sign-in pages
// with the system handler of https addresses, and this stands in for it. It
// notes every address it is given in $HOME/browser.log, then acts as a person
// at the page would, as $HOME/browser.json says:
//   {"ca": "<pem path>", "email": "...", "password": "...", "follow": true}
// It signs in with the form and, when `follow`, opens the page's final
// vask: link with the desktop's handler, as a browser hands it on. On a
// provider's sign-in stand-in (/__provider/...) it presses Allow; on the
// fixture OAuth provider (/__fixture/oauth/...) it follows the redirects.
import { appendFileSync, readFileSync } from 'node:fs'
import { request } from 'node:https'
import { execFileSync } from 'node:child_process'
import path from 'node:path'

const home = process.env.HOME
const address = process.argv[2] ?? ''
appendFileSync(path.join(home, 'browser.log'), address + '\n')

function post(url, form, ca) {
  return new Promise((resolve, reject) => {
    const body = new URLSearchParams(form).toString()
    const req = request(url, { method: 'POST', ca, headers: { 'content-type': 'application/x-www-form-urlencoded' } },
      (res) => {
        res.resume()
        res.on('end', () => resolve({ status: res.statusCode, location: res.headers.location }))
      })
    req.on('error', reject)
    req.end(body)
  })
}

function get(url, ca) {
  return new Promise((resolve, reject) => {
    request(url, { ca }, (res) => {
      res.resume()
      res.on('end', () => resolve({ status: res.statusCode, location: res.headers.location }))
    })
      .on('error', reject)
      .end()
  })
}

let plan
try {
  plan = JSON.parse(readFileSync(path.join(home, 'browser.json'), 'utf8'))
} catch {
  process.exit(0) // nobody at the page
}
const url = new URL(address)
if (url.pathname === '/login' && plan.email) {
  const answer = await post(new URL('/login', url.origin), { email: plan.email, password: plan.password, desktop: 'osx' },
    readFileSync(plan.ca))
  appendFileSync(path.join(home, 'browser.log'), `signed in: ${answer.status}\n`)
  if (plan.follow && answer.location?.startsWith('vask:')) execFileSync('gio', ['open', answer.location])
}
if (url.pathname.startsWith('/__provider/') && url.searchParams.has('state')) {
  const answer = await post(new URL(url.pathname, url.origin), { state: url.searchParams.get('state') }, readFileSync(plan.ca))
  appendFileSync(path.join(home, 'browser.log'), `provider allowed: ${answer.status}\n`)
  if (plan.follow && answer.location?.startsWith('vask:')) execFileSync('gio', ['open', answer.location])
}
if (url.pathname.startsWith('/__fixture/oauth/')) {
  let next = url.href
  let answer
  for (let hop = 0; hop < 3; hop += 1) {
    answer = await get(next, readFileSync(plan.ca))
    if (answer.status !== 302 || !answer.location) break
    next = new URL(answer.location, next).href
  }
  appendFileSync(path.join(home, 'browser.log'), `oauth finished: ${answer.status}\n`)
}
if (url.pathname === '/__fake-stripe/onboarding') {
  // Stripe's hosted onboarding finishes at once and ends at the program's link.
  const answer = await get(url.href, readFileSync(plan.ca))
  appendFileSync(path.join(home, 'browser.log'), `onboarding finished: ${answer.status}\n`)
  if (plan.follow && answer.location?.startsWith('vask:')) execFileSync('gio', ['open', answer.location])
}
