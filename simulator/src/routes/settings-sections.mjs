// The agent, governance and agent-team sections and the record-form sections
// of the settings tab: each user's agent settings and inbox use, the
// workspace's tool modes with their summary, agent-team defaults, the form
// prefixes and the bank-detail layouts. Workspace-wide values are for
// administrators to change.
import { randomBytes } from 'node:crypto';
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { ACCOUNTING_LABELS, BANK_CONFIG, customDomain, toolGroups } from '../fixtures/settings-sections.mjs';
import { Reply } from '../router.mjs';

const TONES = ['professional', 'friendly', 'concise'];
const SIGN_OFFS = ['formal', 'casual', 'none'];
const MODES = ['always', 'ask', 'deny'];
const METHODOLOGIES = ['scrum', 'kanban'];
const IDENTITY = ['agent_name', 'preferred_name', 'name_pronunciation'];
const PREFIX = /^[A-Za-z0-9_-]{1,12}$/;
const LABEL = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/;
const DOMAIN = /^(?:[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,63}$/;

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const bodyOf = (ctx) => (isObject(ctx.body) ? ctx.body : {});
const admin = (ctx) => {
  if (!ctx.user.is_admin) throw forbidden();
};

export function register({ router }) {
  const settingsOf = (ctx) => {
    const users = ctx.store('agentSettings').users;
    if (!users.has(ctx.user.id))
      users.set(ctx.user.id, {
        agent_name: '',
        sign_off_style: 'formal',
        tone: 'professional',
        preferred_name: '',
        name_pronunciation: null,
        inboxes: [],
        default_inbox_id: null,
      });
    return users.get(ctx.user.id);
  };
  const teamAgents = (ctx) =>
    ctx.workspace.users.map((u) => ({
      user_id: u.id,
      name: u.name,
      agent_name: ctx.store('agentSettings').users.get(u.id)?.agent_name || null,
    }));
  // Unwrapped, as the chat panel reads the spoken name from it too.
  const answer = (ctx) => ({ ...structuredClone(settingsOf(ctx)), team_agents: teamAgents(ctx) });

  router.get('/api/user/agent-settings', answer);
  router.put('/api/user/agent-settings', (ctx) => {
    const body = bodyOf(ctx);
    const own = settingsOf(ctx);
    if ('tone' in body && !TONES.includes(body.tone)) throw invalid({ tone: ['Unknown tone.'] });
    if ('sign_off_style' in body && !SIGN_OFFS.includes(body.sign_off_style))
      throw invalid({ sign_off_style: ['Unknown sign-off style.'] });
    for (const key of IDENTITY) {
      if (!(key in body)) continue;
      if (body[key] !== null && (typeof body[key] !== 'string' || body[key].length > 100))
        throw invalid({ [key]: ['At most 100 characters.'] });
      own[key] = body[key];
    }
    for (const key of ['tone', 'sign_off_style']) if (key in body) own[key] = body[key];
    return answer(ctx);
  });

  const inboxOf = (ctx, id) => {
    const inbox = settingsOf(ctx).inboxes.find((i) => i.id === String(id));
    if (!inbox) throw notFound('No such inbox.');
    return inbox;
  };
  router.put('/api/user/agent-settings/inbox/:id', (ctx) => {
    const inbox = inboxOf(ctx, ctx.params.id);
    const { enabled, sign_off_name: signOff } = bodyOf(ctx);
    if (typeof enabled !== 'boolean') throw invalid({ enabled: ['The enabled field must be true or false.'] });
    if (typeof signOff !== 'string' || signOff.length > 100) throw invalid({ sign_off_name: ['The sign-off name must be text.'] });
    Object.assign(inbox, { enabled, sign_off_name: signOff });
    return { data: structuredClone(inbox) };
  });
  router.put('/api/user/agent-settings/default-inbox', (ctx) => {
    const id = bodyOf(ctx).inbox_id;
    const own = settingsOf(ctx);
    if (id !== null) {
      const inbox = inboxOf(ctx, id);
      if (!inbox.enabled) throw invalid({ inbox_id: ['The default inbox must be one the agent may use.'] });
    }
    own.default_inbox_id = id === null ? null : String(id);
    return { data: { default_inbox_id: own.default_inbox_id } };
  });

  // Tool modes are the workspace's; a tool without a stored mode carries only its default.
  const groupsOf = (ctx) => {
    const { modes, bulk } = ctx.store('agentTools');
    return toolGroups(bulk).map((g) => ({ ...g, tools: g.tools.map((t) => (t.name in modes ? { ...t, mode: modes[t.name] } : t)) }));
  };
  router.get('/api/agent-tool-permissions', (ctx) => ({ data: { groups: groupsOf(ctx) } }));
  router.put('/api/agent-tool-permissions', (ctx) => {
    admin(ctx);
    const modes = bodyOf(ctx).modes;
    if (!isObject(modes)) throw invalid({ modes: ['The modes must be a map of tool names.'] });
    const known = new Set(groupsOf(ctx).flatMap((g) => g.tools.map((t) => t.name)));
    for (const [name, mode] of Object.entries(modes)) {
      if (!known.has(name)) throw invalid({ modes: [`Unknown tool ${name}.`] });
      if (!MODES.includes(mode)) throw invalid({ modes: [`The mode of ${name} must be one of ${MODES.join(', ')}.`] });
    }
    ctx.store('agentTools').modes = { ...ctx.store('agentTools').modes, ...modes };
    return { data: { groups: groupsOf(ctx) } };
  });
  // Only modules with a restricted tool are summarised.
  router.get('/api/agent-tool-permissions/summary', (ctx) => {
    const { modes } = ctx.store('agentTools');
    const summary = groupsOf(ctx)
      .filter((g) => g.tools.some((t) => t.name in modes))
      .map((g) => ({
        extension_id: g.extension_id,
        name: g.name,
        icon: g.icon,
        total: g.tools.length,
        enabled: g.tools.filter((t) => (t.mode ?? t.default_mode ?? 'always') !== 'deny').length,
      }));
    return { summary };
  });

  router.get('/api/agent-teams/defaults', (ctx) => ({ data: structuredClone(ctx.store('agentTeamDefaults')) }));
  router.put('/api/agent-teams/defaults', (ctx) => {
    admin(ctx);
    const body = bodyOf(ctx);
    const defaults = ctx.store('agentTeamDefaults');
    if ('default_daily_budget_local' in body) {
      const budget = Number(body.default_daily_budget_local);
      if (!Number.isFinite(budget) || budget < 0 || budget > 10_000)
        throw invalid({ default_daily_budget_local: ['The budget must be 0 to 10000.'] });
      defaults.default_daily_budget_local = Math.round(budget * 100) / 100;
    }
    if ('default_methodology' in body) {
      if (!METHODOLOGIES.includes(body.default_methodology)) throw invalid({ default_methodology: ['Unknown methodology.'] });
      defaults.default_methodology = body.default_methodology;
    }
    if ('default_extensions' in body) {
      const ids = body.default_extensions;
      const known = new Set(defaults.available_extensions.map((e) => e.id));
      if (!Array.isArray(ids) || !ids.every((id) => known.has(id))) throw invalid({ default_extensions: ['Unknown module.'] });
      defaults.default_extensions = [...new Set(ids)];
    }
    return { data: structuredClone(defaults) };
  });

  router.get('/api/forms-settings', (ctx) => ({ data: structuredClone(ctx.store('formPrefixes')) }));
  router.put('/api/forms-settings', (ctx) => {
    admin(ctx);
    const body = bodyOf(ctx);
    for (const key of ['form_prefix', 'submission_prefix'])
      if (typeof body[key] !== 'string' || !PREFIX.test(body[key])) throw invalid({ [key]: ['1 to 12 letters, digits, "-" or "_".'] });
    Object.assign(ctx.store('formPrefixes'), { form_prefix: body.form_prefix, submission_prefix: body.submission_prefix });
    return { data: structuredClone(ctx.store('formPrefixes')) };
  });

  router.get('/api/bank-config', () => structuredClone(BANK_CONFIG));

  // The custom domain: a certificate proven by DNS records, a wildcard CNAME,
  // then one label per service. The control plane plays the outside world.
  const domainOf = (ctx) => ctx.store('customDomain');
  const certificate = (d) => ({
    ssl_status: d.ssl_status,
    ssl_validation_records: structuredClone(d.ssl_validation_records),
    load_balancer_address: d.load_balancer_address,
  });
  const needDomain = (d) => {
    if (!d.custom_base_domain) throw new ApiError(422, { message: 'Save a domain first.' });
  };
  router.get('/api/custom-domain', (ctx) => ({ data: structuredClone(domainOf(ctx)) }));
  router.put('/api/custom-domain', (ctx) => {
    admin(ctx);
    const name = String(bodyOf(ctx).custom_base_domain ?? '')
      .trim()
      .toLowerCase();
    if (!DOMAIN.test(name)) throw new ApiError(422, { message: 'Enter a domain such as example.com.' });
    const labels = name.split('.');
    if (labels.length >= 3)
      throw new ApiError(422, { message: 'That looks like a subdomain.', suggested_domain: labels.slice(-2).join('.') });
    const d = domainOf(ctx);
    if (d.ssl_status === 'active') throw new ApiError(422, { message: 'Remove the domain before changing it.' });
    Object.assign(d, customDomain.seed(), { landing_pages: d.landing_pages, custom_base_domain: name });
    return { data: { custom_base_domain: name }, message: 'Domain saved.' };
  });
  router.delete('/api/custom-domain', (ctx) => {
    admin(ctx);
    const d = domainOf(ctx);
    Object.assign(d, customDomain.seed(), { landing_pages: d.landing_pages });
    return { message: 'Domain removed.' };
  });
  router.post('/api/custom-domain/request-ssl', (ctx) => {
    admin(ctx);
    const d = domainOf(ctx);
    needDomain(d);
    if (d.ssl_status === 'none') {
      d.ssl_status = 'validating';
      d.ssl_validation_records = [
        { name: `_acme-challenge.${d.custom_base_domain}`, value: randomBytes(16).toString('hex') },
        { name: `_acme-challenge.www.${d.custom_base_domain}`, value: randomBytes(16).toString('hex') },
      ];
    }
    return { data: certificate(d), message: 'Add the records below to your DNS.' };
  });
  router.get('/api/custom-domain/ssl-status', (ctx) => ({ data: certificate(domainOf(ctx)) }));
  router.post('/api/custom-domain/cancel-ssl', (ctx) => {
    admin(ctx);
    Object.assign(domainOf(ctx), { ssl_status: 'none', ssl_validation_records: [] });
    return { message: 'Cancelled.' };
  });
  router.post('/api/custom-domain/check-dns-pointing', (ctx) => {
    const d = domainOf(ctx);
    needDomain(d);
    return { data: { dns_pointing_verified: d.dns_pointing_verified, load_balancer_address: d.load_balancer_address } };
  });
  router.put('/api/custom-domain/subdomains', (ctx) => {
    admin(ctx);
    const d = domainOf(ctx);
    if (d.ssl_status !== 'active' || !d.dns_pointing_verified) throw new ApiError(422, { message: 'Connect the domain first.' });
    const subdomains = bodyOf(ctx).subdomains;
    if (!isObject(subdomains)) throw invalid({ subdomains: ['The subdomains must be a map.'] });
    const keys = new Set(['app', 'blog', ...d.landing_pages.map((p) => `landing_page_${p.id}`)]);
    for (const [key, label] of Object.entries(subdomains)) {
      if (!keys.has(key)) throw invalid({ subdomains: [`Unknown service ${key}.`] });
      if (typeof label !== 'string' || !LABEL.test(label))
        throw invalid({ subdomains: [`${key} needs a label of letters, digits and "-".`] });
    }
    d.custom_subdomains = structuredClone(subdomains);
    return { data: { custom_subdomains: structuredClone(d.custom_subdomains) } };
  });

  // Accounting connections: the install hands out the provider's sign-in,
  // here a fake page that connects an organisation and comes back.
  const books = (ctx) => ctx.store('accounting');
  router.get('/api/accounting/integrations', (ctx) => ({ data: structuredClone(books(ctx).integrations) }));
  router.post('/api/accounting/integrations/install', (ctx) => {
    admin(ctx);
    const { provider, return_url: back } = bodyOf(ctx);
    if (!(provider in ACCOUNTING_LABELS)) throw new ApiError(422, { error: 'This accounting provider is not supported.' });
    if (typeof back !== 'string' || !back.startsWith('/') || back.startsWith('//'))
      throw invalid({ return_url: ['A path on the page is required.'] });
    const state = randomBytes(12).toString('hex');
    books(ctx).pending.push({ state, provider, return_url: back });
    return { redirect: `${ctx.workspace.origin}/__fake-oauth/accounting/${provider}?state=${state}` };
  });
  router.get('/__fake-oauth/accounting/:provider', (ctx) => {
    const store = books(ctx);
    const pending = store.pending.find((p) => p.state === ctx.query.get('state') && p.provider === ctx.params.provider);
    if (!pending) return Reply.html(400, '<!doctype html><p>This sign-in has expired.</p>');
    store.pending = store.pending.filter((p) => p !== pending);
    const id = `acc-${store.next++}`;
    store.integrations.push({
      id,
      provider: pending.provider,
      provider_label: ACCOUNTING_LABELS[pending.provider],
      external_org_name: `Org ${id}`,
      external_org_id: id,
      is_incomplete: false,
    });
    return Reply.redirect(ctx.query.get('desktop') === 'osx' ? 'vask://oauth-complete?context=accounting' : pending.return_url);
  });
  router.delete('/api/accounting/integrations/:id', (ctx) => {
    admin(ctx);
    const store = books(ctx);
    if (!store.integrations.some((i) => i.id === ctx.params.id)) throw notFound('No such connection.');
    store.integrations = store.integrations.filter((i) => i.id !== ctx.params.id);
    return { message: 'Disconnected.' };
  });

  const portals = (ctx) => ctx.store('clientPortals');
  router.get('/api/client-portals', (ctx) => {
    const p = portals(ctx);
    return { data: structuredClone(p.installed), available: structuredClone(p.available), allow_multiple: p.allow_multiple };
  });
  router.post('/api/client-portals/install', (ctx) => {
    admin(ctx);
    const p = portals(ctx);
    const module = p.available.find((a) => a.id === bodyOf(ctx).extension_id);
    if (!module) throw new ApiError(422, { message: 'That portal module cannot be installed.' });
    if (p.installed.length > 0 && !p.allow_multiple) throw new ApiError(422, { message: 'This workspace has its portal already.' });
    const id = Math.max(0, ...p.installed.map((i) => i.id)) + 1;
    p.installed.push({
      id,
      name: module.name,
      icon: module.icon,
      color: module.color,
      extension_id: module.id,
      extension_name: module.name,
      access_mode: 'invite_only',
      is_default: false,
      users_count: 0,
      pending_count: 0,
    });
    p.available = p.available.filter((a) => a !== module);
    return { data: { id }, message: 'Portal installed.' };
  });
}

export function control({ router, workspace, object, ControlError }) {
  // Extra numbered tools for the governance dialog's benchmark.
  router.put('/control/workspaces/:workspace/agent-tools', (ctx) => {
    const { count } = object(ctx.body);
    if (!Number.isInteger(count) || count < 0 || count > 5000) throw new ControlError('count must be 0 to 5000');
    workspace(ctx.params.workspace).store.agentTools.bulk = count;
    return { count };
  });
  router.put('/control/workspaces/:workspace/client-portals', (ctx) => {
    const fields = object(ctx.body);
    const p = workspace(ctx.params.workspace).store.clientPortals;
    if ('allow_multiple' in fields) p.allow_multiple = fields.allow_multiple === true;
    if ('unseen_tickets' in fields) {
      if (!Number.isInteger(fields.unseen_tickets) || fields.unseen_tickets < 0)
        throw new ControlError('unseen_tickets must be a whole number');
      p.unseen_tickets = fields.unseen_tickets;
    }
    return { allow_multiple: p.allow_multiple, unseen_tickets: p.unseen_tickets };
  });
  // When a connected calendar last synchronised, for the relative times.
  router.put('/control/workspaces/:workspace/calendars/:id/synced', (ctx) => {
    const { minutes_ago: minutes } = object(ctx.body);
    if (typeof minutes !== 'number' || minutes < 0) throw new ControlError('minutes_ago must be a number of minutes');
    const lists = workspace(ctx.params.workspace).store.calendar.calendars;
    const found = [...lists.values()].flat().find((c) => c.id === ctx.params.id);
    if (!found) throw new ControlError('no such calendar');
    found.last_synced_at = new Date(Date.now() - minutes * 60_000).toISOString();
    return { last_synced_at: found.last_synced_at };
  });
  // The certificate and the CNAME as the outside world would settle them.
  router.put('/control/workspaces/:workspace/custom-domain', (ctx) => {
    const fields = object(ctx.body);
    const d = workspace(ctx.params.workspace).store.customDomain;
    if ('ssl_status' in fields) {
      if (!['none', 'validating', 'active'].includes(fields.ssl_status))
        throw new ControlError('ssl_status must be none, validating or active');
      d.ssl_status = fields.ssl_status;
      if (fields.ssl_status === 'active') d.ssl_validation_records = [];
    }
    if ('dns_pointing_verified' in fields) d.dns_pointing_verified = fields.dns_pointing_verified === true;
    return structuredClone(d);
  });
}
