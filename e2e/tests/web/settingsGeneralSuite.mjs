// Shared by the general settings section's browser tests: one signed-in
// suite against the simulator, the section opened as an administrator, and
// the control calls the tests change the workspace with.
import { browserSuite, requestsTo } from './harness.mjs';
import { emitHostEvent, mountLazyBlocks, openSignedIn } from './signedIn.mjs';
import { waitFor } from '../../lib/wait.mjs';

export async function generalSuite() {
  const { env, acme, user } = await browserSuite({ simulator: { wsScheme: 'http' }, keepSignedIn: true });
  const grace = user('grace@acme.test'); // administrator with every right
  const TENANT_CHANNEL = 'private-tenant.acme--test';

  const control = (method, path, body) => env.sim.control(method, path, body);
  const patchTenant = (fields) => control('PATCH', '/control/workspaces/acme/tenant', fields);
  const fault = (rule) => control('POST', '/control/faults', { workspace: 'acme', ...rule });
  const sent = async (path, method) => (await requestsTo(env.sim, path)).filter((r) => !method || r.method === method);
  const push = (event, data) => control('POST', '/control/events', { channel: TENANT_CHANNEL, event, data });

  // `prepare` runs in the page before the section opens.
  async function openGeneral(who = grace, size, prepare) {
    const page = await openSignedIn(env, acme, who, size);
    if (prepare) await page.evaluate(prepare);
    await emitHostEvent(page, 'menu:open-settings', '"general"');
    await page.getByTestId('general-settings').waitFor();
    await mountLazyBlocks(page);
    return page;
  }

  // Pushes reach the page once it has joined the plain tenant channel.
  const joinedTenantChannel = () =>
    waitFor(async () => (await control('GET', '/control/sockets')).sockets?.some((s) => s.channels.includes(TENANT_CHANNEL)), 'the tenant channel', 15000);

  return { env, acme, grace, control, patchTenant, fault, sent, push, openGeneral, joinedTenantChannel };
}
