// The runner itself, on tiny files of its own: one that passes, one that
// fails side by side once and passes alone, one that always fails. A flaky
// file does not fail the run, and it is named last of all with its case.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const runner = fileURLToPath(new URL('../../lib/parallel.mjs', import.meta.url))
let dir

const file = (name, body) => {
  const full = path.join(dir, name)
  writeFileSync(full, `import { test } from 'node:test'\nimport assert from 'node:assert/strict'\nimport { existsSync, writeFileSync } from 'node:fs'\n${body}\n`)
  return full
}

// The flaky file fails the first time it runs in a folder and passes after.
function files(tag) {
  const marker = path.join(dir, `${tag}.ran`)
  return {
    passing: file(`${tag}-passing.test.mjs`, `test('passes', () => {})`),
    flaky: file(
      `${tag}-flaky.test.mjs`,
      `test('passes', () => {})\ntest('fails the first time', () => {\n  const first = !existsSync(${JSON.stringify(marker)})\n  writeFileSync(${JSON.stringify(marker)}, '')\n  assert.equal(first, false)\n})`,
    ),
    failing: file(`${tag}-failing.test.mjs`, `test('always fails', () => assert.fail('no'))`),
  }
}

function run(targets) {
  const env = { ...process.env, VASK_E2E_DURATIONS: path.join(dir, 'durations.json') }
  // Without this test's own context: `node --test` inside it would skip the files.
  delete env.NODE_TEST_CONTEXT
  return new Promise((resolve) => {
    execFile(process.execPath, [runner, '--jobs=2', ...targets], { env }, (error, stdout) => resolve({ code: error ? error.code : 0, stdout }))
  })
}

before(() => (dir = mkdtempSync(path.join(tmpdir(), 'vask-runner-'))))
after(() => rmSync(dir, { recursive: true, force: true }))

test('a flaky file passes the run and is named last, with the case that failed; a failing one fails it', async () => {
  const { passing, flaky, failing } = files('a')
  const { code, stdout } = await run([passing, flaky, failing])
  assert.equal(code, 1, stdout)
  const lines = stdout.trimEnd().split('\n')
  const banner = lines.findIndex((l) => /^!! FLAKY: 1 file failed side by side/.test(l))
  assert.ok(banner > 0, stdout)
  // Nothing but the block comes after it, and the per-file list comes before it.
  const block = lines.slice(banner - 1)
  assert.match(block[0], /^!{78}$/)
  assert.match(block.at(-1), /^!{78}$/)
  assert.match(block.at(-2), /fault to fix/)
  const named = block.filter((l) => l.includes('.test.mjs')).map((l) => path.basename(l.trim().split(' ').at(-1)))
  assert.deepEqual(named, ['a-flaky.test.mjs'])
  assert.ok(block.some((l) => /^!!\s+✖ fails the first time \(/.test(l)), stdout)
  assert.equal(block.some((l) => /✖ passes/.test(l)), false)
  const list = lines.slice(0, banner - 1)
  assert.ok(list.some((l) => /a-failing\.test\.mjs {2}FAILED$/.test(l)), stdout)
  assert.ok(list.some((l) => /a-flaky\.test\.mjs {2}flaky: failed side by side, passed alone$/.test(l)), stdout)
})

test('flaky files alone leave the run green; a run without one prints no block', async () => {
  const { passing, flaky } = files('b')
  const mixed = await run([passing, flaky])
  assert.equal(mixed.code, 0, mixed.stdout)
  assert.match(mixed.stdout.trimEnd().split('\n').at(-2), /fault to fix/)
  const clean = await run([passing])
  assert.equal(clean.code, 0, clean.stdout)
  assert.equal(clean.stdout.includes('FLAKY'), false, clean.stdout)
})
