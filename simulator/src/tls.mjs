// A certificate authority made for one run, and a loopback server certificate
// signed by it. Only the CA certificate stays on disk: both private keys are
// read into memory and their files removed, so nothing left behind can sign.
import { execFile } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Browsers refuse long-lived leaf certificates; a run never lasts days.
const VALID_DAYS = '2';

const CA_EXTENSIONS = ['basicConstraints=critical,CA:TRUE,pathlen:0', 'keyUsage=critical,keyCertSign,cRLSign', 'subjectKeyIdentifier=hash'];

const LEAF_EXTENSIONS = [
  'basicConstraints=critical,CA:FALSE',
  'keyUsage=critical,digitalSignature',
  'extendedKeyUsage=serverAuth',
  'subjectAltName=IP:127.0.0.1,DNS:localhost,IP:::1,DNS:shop.test,DNS:cdn.sim.test,DNS:exfil.sim.test,DNS:voice-js.roaming.twilio.com,DNS:cdn.jsdelivr.net',
  'authorityKeyIdentifier=keyid',
];

async function openssl(args, cwd) {
  try {
    await run('openssl', args, { cwd });
  } catch (err) {
    const detail = err.stderr ? String(err.stderr).trim() : err.message;
    throw new Error(`openssl ${args[0]} failed: ${detail}`, { cause: err });
  }
}

/**
 * Makes the per-run CA and server certificate.
 * @param {{dir?: string}} opts  dir: where ca.pem goes; a fresh temp folder when absent
 * @returns {Promise<{caPath: string, ca: string, cert: string, key: string, dir: string, ownsDir: boolean}>}
 */
export async function makeRunCertificates({ dir } = {}) {
  const ownsDir = !dir;
  const outDir = dir ?? (await mkdtemp(join(tmpdir(), 'vask-sim-')));
  if (!ownsDir) await mkdir(outDir, { recursive: true });
  // The key files live apart from ca.pem so a caller's folder never holds them.
  const work = await mkdtemp(join(tmpdir(), 'vask-sim-keys-'));
  const runId = randomBytes(4).toString('hex');
  try {
    const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
    await openssl(
      [
        'req',
        '-x509',
        ...ec,
        '-keyout',
        'ca.key',
        '-out',
        'ca.pem',
        '-days',
        VALID_DAYS,
        '-subj',
        `/CN=Vask simulator test CA ${runId}`,
        ...CA_EXTENSIONS.flatMap((e) => ['-addext', e]),
      ],
      work,
    );
    await openssl(['req', '-new', ...ec, '-keyout', 'leaf.key', '-out', 'leaf.csr', '-subj', '/CN=127.0.0.1'], work);
    await writeFile(join(work, 'leaf.ext'), LEAF_EXTENSIONS.join('\n') + '\n');
    await openssl(
      [
        'x509',
        '-req',
        '-in',
        'leaf.csr',
        '-CA',
        'ca.pem',
        '-CAkey',
        'ca.key',
        '-CAcreateserial',
        '-out',
        'leaf.pem',
        '-days',
        VALID_DAYS,
        '-extfile',
        'leaf.ext',
      ],
      work,
    );
    const [ca, cert, key] = await Promise.all(['ca.pem', 'leaf.pem', 'leaf.key'].map((f) => readFile(join(work, f), 'utf8')));
    const caPath = join(outDir, 'ca.pem');
    await writeFile(caPath, ca);
    return { caPath, ca, cert, key, dir: outDir, ownsDir };
  } catch (err) {
    if (ownsDir) await rm(outDir, { recursive: true, force: true });
    throw err;
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}
