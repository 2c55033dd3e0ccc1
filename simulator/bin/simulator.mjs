#!/usr/bin/env node
// Starts the workspace simulator by hand and prints what to type into the
// app's connect screen. Stops on Ctrl+C or SIGTERM.
import { parseArgs } from 'node:util';
import { startSimulator } from '../src/index.mjs';

const USAGE = `Usage: node simulator/bin/simulator.mjs [options]

  --port N          port of the first workspace, the next ones follow (default 8443; 0 = any free)
  --ws-port N       realtime (Pusher protocol) port (default: any free)
  --ws-scheme S     https (default) or http for plain ws
  --control-port N  control plane port (default: any free)
  --voice-port N    realtime voice service port (default: any free)
  --origin URL      allow one more CORS origin (repeatable)
  --cert-dir DIR    write the test CA certificate (ca.pem) there and keep it
  --run-file PATH   write ports, tokens and users as JSON there (removed on stop)
  -h, --help        this text
`;

function port(name, text, fallback) {
  if (text === undefined) return fallback;
  const n = Number(text);
  if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`--${name} must be a port number`);
  return n;
}

async function main() {
  let args;
  try {
    ({ values: args } = parseArgs({
      options: {
        port: { type: 'string' },
        'ws-port': { type: 'string' },
        'ws-scheme': { type: 'string' },
        'control-port': { type: 'string' },
        'voice-port': { type: 'string' },
        origin: { type: 'string', multiple: true },
        'cert-dir': { type: 'string' },
        'run-file': { type: 'string' },
        help: { type: 'boolean', short: 'h' },
      },
    }));
  } catch (err) {
    process.stderr.write(`${err.message}\n\n${USAGE}`);
    return 2;
  }
  if (args.help) {
    process.stdout.write(USAGE);
    return 0;
  }

  let sim;
  try {
    sim = await startSimulator({
      port: port('port', args.port, 8443),
      wsPort: port('ws-port', args['ws-port'], 0),
      wsScheme: args['ws-scheme'] ?? 'https',
      controlPort: port('control-port', args['control-port'], 0),
      voicePort: port('voice-port', args['voice-port'], 0),
      extraOrigins: args.origin ?? [],
      certDir: args['cert-dir'],
      runFile: args['run-file'],
    });
  } catch (err) {
    process.stderr.write(`simulator: ${err.message}\n`);
    return 1;
  }

  const lines = ['Vask workspace simulator is running.', '', 'Type one of these into the connect screen:'];
  for (const ws of sim.workspaces) lines.push(`  ${ws.domain.padEnd(22)} ${ws.name} (tenant ${ws.id}, channel key ${ws.channelKey})`);
  lines.push('', 'Seeded users (passwords are new each run):');
  for (const ws of sim.workspaces) {
    for (const u of ws.users)
      lines.push(`  ${ws.slug.padEnd(8)} ${u.email.padEnd(22)} ${u.password}  ${u.isAdmin ? 'staff' : 'not staff'}`);
  }
  lines.push(
    '',
    `Test CA certificate: ${sim.caPath}`,
    `Realtime: ${sim.wsScheme === 'https' ? 'wss' : 'ws'}://127.0.0.1:${sim.wsPort}`,
    `Voice service calls: ${sim.voiceCallUrl}`,
    `Control plane: ${sim.controlUrl}`,
    args['run-file'] ? `Control token and the rest: ${args['run-file']}` : `Control token: ${sim.controlToken}`,
    '',
    'Press Ctrl+C to stop.',
  );
  process.stdout.write(lines.join('\n') + '\n');

  await new Promise((resolve) => {
    process.once('SIGINT', resolve);
    process.once('SIGTERM', resolve);
  });
  await sim.stop();
  return 0;
}

process.exitCode = await main();
