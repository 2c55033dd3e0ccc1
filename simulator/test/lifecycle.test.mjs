// Start and stop: speed, what is left behind, the run file, the CLI, and the
// plain-ws realtime option.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, describe, test } from 'node:test';
import { connect as tlsConnect } from 'node:tls';
import { fileURLToPath } from 'node:url';
import { startSimulator } from '../src/index.mjs';
import { makeRunCertificates } from '../src/tls.mjs';
import { call, connected, waitFor } from '../test-support/helpers.mjs';

const BIN = fileURLToPath(new URL('../bin/simulator.mjs', import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), 'vask-sim-test-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

const portsOf = (sim) => [...sim.workspaces.map((w) => Number(w.domain.split(':')[1])), sim.wsPort, Number(new URL(sim.controlUrl).port)];

function refused(port) {
  return new Promise((resolve) => {
    const s = connect(port, '127.0.0.1');
    s.once('connect', () => {
      s.destroy();
      resolve(false);
    });
    s.once('error', (err) => resolve(err.code === 'ECONNREFUSED'));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const srv = createServer().listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

describe('programmatic start and stop', () => {
  test('starts in under two seconds and stop closes every port and removes its files', async () => {
    const runFile = join(scratch, 'run.json');
    const t0 = performance.now();
    const sim = await startSimulator({ runFile });
    const ms = performance.now() - t0;
    assert.ok(ms < 2000, `start took ${ms} ms`);

    const run = JSON.parse(readFileSync(runFile, 'utf8'));
    assert.equal(statSync(runFile).mode & 0o777, 0o600);
    for (const key of ['origin', 'domain', 'controlUrl', 'controlToken', 'caPath', 'wsPort', 'wsScheme', 'workspaces']) {
      assert.deepEqual(run[key], sim[key], key);
    }
    assert.equal(run.pid, process.pid);
    assert.equal((await call(sim, '/api/tenant')).status, 200);
    assert.deepEqual(readdirSync(dirname(sim.caPath)), ['ca.pem'], 'no private key on disk');

    const s = await connected(sim);
    await sim.stop();
    await s.closed;
    await sim.stop(); // a second stop is harmless
    for (const port of portsOf(sim)) assert.ok(await refused(port), `port ${port} closed`);
    assert.ok(!existsSync(runFile), 'run file removed');
    assert.ok(!existsSync(dirname(sim.caPath)), 'temp CA folder removed');
  });

  test('a given cert folder keeps ca.pem after stop, and only that', async () => {
    const certDir = join(scratch, 'certs');
    const sim = await startSimulator({ certDir });
    await sim.stop();
    assert.deepEqual(readdirSync(certDir), ['ca.pem']);
    assert.match(readFileSync(join(certDir, 'ca.pem'), 'utf8'), /BEGIN CERTIFICATE/);
  });

  test('given certificates are served by every listener and left in place on stop', async () => {
    const certs = await makeRunCertificates({ dir: join(scratch, 'given') });
    const sim = await startSimulator({ certificates: certs });
    const served = (port) =>
      new Promise((resolve, reject) => {
        const s = tlsConnect({ host: '127.0.0.1', port, ca: certs.ca }, () => {
          resolve(s.getPeerX509Certificate().fingerprint256);
          s.end();
        });
        s.once('error', reject);
      });
    const expected = new X509Certificate(certs.cert).fingerprint256;
    for (const port of portsOf(sim).slice(0, -1)) assert.equal(await served(port), expected, `port ${port}`);
    assert.equal(sim.caPath, certs.caPath);
    await sim.stop();
    assert.deepEqual(readdirSync(join(scratch, 'given')), ['ca.pem']);
  });

  test('a port in use fails the start and leaves no listener behind', async () => {
    const blocker = createServer().listen(0, '127.0.0.1');
    await new Promise((r) => blocker.once('listening', r));
    const [wsPort, controlPort] = [await freePort(), await freePort()];
    try {
      await assert.rejects(startSimulator({ port: blocker.address().port, wsPort, controlPort }), /EADDRINUSE/);
      assert.ok(await refused(wsPort), 'realtime port released');
      assert.ok(await refused(controlPort), 'control port not taken');
    } finally {
      blocker.close();
    }
  });

  test('bad options are refused before anything starts', async () => {
    for (const opts of [{ port: -1 }, { wsPort: 70000 }, { controlPort: 1.5 }, { wsScheme: 'ftp' }, { port: 65535 }]) {
      await assert.rejects(startSimulator(opts), TypeError, JSON.stringify(opts));
    }
  });

  test('plain ws realtime serves the same protocol and says so in the realtime settings', async () => {
    const sim = await startSimulator({ wsScheme: 'http' });
    try {
      const acme = sim.workspaces[0];
      const init = await call(sim, '/api/init', { method: 'POST', token: acme.users[0].token });
      assert.deepEqual(init.json.reverb, { key: acme.reverb.key, host: '127.0.0.1', port: sim.wsPort, scheme: 'http' });
      const s = await connected(sim);
      s.send('pusher:ping', {});
      await s.next('pusher:pong');
      s.close();
    } finally {
      await sim.stop();
    }
  });
});

describe('command line', () => {
  function runCli(args) {
    const child = spawn(process.execPath, [BIN, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    child.stdout.on('data', (c) => (out += c));
    child.stderr.on('data', (c) => (err += c));
    const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    return { child, exited, out: () => out, err: () => err };
  }

  test('prints the domains, users and CA path, serves, and stops cleanly on SIGTERM', async () => {
    const runFile = join(scratch, 'cli-run.json');
    const cli = runCli(['--port', '0', '--run-file', runFile]);
    try {
      await waitFor(() => cli.out().includes('Press Ctrl+C to stop.'), { ms: 30000, what: 'the CLI banner' });
      const run = JSON.parse(readFileSync(runFile, 'utf8'));
      assert.equal(run.pid, cli.child.pid);
      for (const ws of run.workspaces) {
        assert.ok(cli.out().includes(ws.domain), ws.domain);
        for (const u of ws.users) assert.ok(cli.out().includes(`${u.email}`) && cli.out().includes(u.password), u.email);
      }
      assert.ok(cli.out().includes(run.caPath));
      assert.ok(!cli.out().includes(run.controlToken), 'control token stays in the run file');
      const res = await call(run, '/api/tenant');
      assert.equal(res.status, 200);

      cli.child.kill('SIGTERM');
      assert.deepEqual(await cli.exited, { code: 0, signal: null });
      assert.ok(!existsSync(runFile));
      assert.ok(!existsSync(dirname(run.caPath)));
      for (const port of portsOf(run)) assert.ok(await refused(port), `port ${port} closed`);
    } finally {
      cli.child.kill('SIGKILL');
    }
  });

  test('a bad flag prints the usage and exits 2', async () => {
    const cli = runCli(['--bogus']);
    assert.equal((await cli.exited).code, 2);
    assert.match(cli.err(), /Usage: node simulator\/bin\/simulator\.mjs/);
  });

  test('a bad port exits 1 with the reason', async () => {
    const cli = runCli(['--port', 'abc']);
    assert.equal((await cli.exited).code, 1);
    assert.match(cli.err(), /--port must be a port number/);
  });
});
