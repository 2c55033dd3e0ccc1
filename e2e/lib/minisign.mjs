// Minisign signatures made in the test, with the test key pair of
// fixtures/updater: the artefacts a test download host serves are signed
// the way the maker's release tooling signs real ones.
import { createHash, createPrivateKey, sign } from 'node:crypto'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/updater')

// The key the test build of the program trusts; nothing else trusts it.
export function testKey() {
  const { keyId, jwk } = JSON.parse(readFileSync(path.join(fixtures, 'test-key.json'), 'utf8'))
  return { keyId: Buffer.from(keyId, 'hex'), privateKey: createPrivateKey({ key: jwk, format: 'jwk' }) }
}

// A signature file, Base64-encoded as an update manifest carries it.
// `trustedComment` is covered by the global signature.
export function signature(key, bytes, trustedComment = 'timestamp:1765843200\tfile:vask-desktop') {
  const digest = createHash('blake2b512').update(bytes).digest()
  const sig = sign(null, digest, key.privateKey)
  const global = sign(null, Buffer.concat([sig, Buffer.from(trustedComment)]), key.privateKey)
  const text = [
    'untrusted comment: signature from the test key',
    Buffer.concat([Buffer.from('ED'), key.keyId, sig]).toString('base64'),
    `trusted comment: ${trustedComment}`,
    global.toString('base64'),
    '',
  ].join('\n')
  return Buffer.from(text).toString('base64')
}
