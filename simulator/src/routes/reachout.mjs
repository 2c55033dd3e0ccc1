// Reach-out campaigns: the list and one campaign, create with an optional
// start, update, the start/pause/resume/cancel controls, conversations, the
// recipients preview counted from the pipeline's deals, the sending inboxes,
// SES sender verification (advanced by a control call), AI drafts and test
// mails. Changes are announced as the deals module's live data.
import { ApiError, invalid, notFound } from '../http.mjs';
import { tenantKey } from '../realtime/channels.mjs';

const ACTIONS = {
  start: { from: ['draft'], to: 'active' },
  pause: { from: ['active'], to: 'paused' },
  resume: { from: ['paused'], to: 'active' },
  cancel: { from: ['draft', 'active', 'paused'], to: 'cancelled' },
};
const THROTTLE_RANGES = { max_per_window: [1, 500], window_minutes: [5, 1440], min_hours_between_same_deal: [1, 720] };
const OPERATORS = {
  value: ['gte', 'lte', 'eq'],
  source: ['eq', 'contains'],
  company: ['eq', 'contains'],
  country: ['eq'],
  owner: ['eq'],
  created: ['after', 'before'],
  has_phone: [],
  has_email: [],
};
const SES_STATUSES = ['Pending', 'Success', 'Failed'];

const storeOf = (ctx) => ctx.store('reachout');
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const text = (v) => (typeof v === 'string' ? v.trim() : '');

function announce(ctx, campaign, action) {
  ctx.sim.broadcast(ctx.workspace, `private-tenant.${tenantKey(ctx.workspace.tenant)}.extension.ext_deals`, `.extension.data.${action}`, {
    table: 'ext_reachout_campaigns',
    record_id: campaign.id,
    action,
  });
}

function campaignOf(ctx) {
  const found = storeOf(ctx).campaigns.find((c) => c.id === ctx.params.id);
  if (!found) throw notFound('No such campaign.');
  return found;
}

function checkedData(data) {
  if (!isObject(data)) throw invalid({ data: ['The campaign settings must be an object.'] });
  const throttle = data.throttle ?? {};
  if (!isObject(throttle)) throw invalid({ 'data.throttle': ['The throttle must be an object.'] });
  const errors = {};
  for (const [field, [min, max]] of Object.entries(THROTTLE_RANGES)) {
    if (!(field in throttle)) continue;
    const n = throttle[field];
    if (!Number.isInteger(n) || n < min || n > max)
      errors[`data.throttle.${field}`] = [`The ${field.replaceAll('_', ' ')} must be between ${min} and ${max}.`];
  }
  if (Object.keys(errors).length) throw invalid(errors);
  return structuredClone(data);
}

function parsedFilters(raw) {
  if (raw === null || raw === '') return [];
  let filters;
  try {
    filters = JSON.parse(raw);
  } catch {
    throw invalid({ filters: ['The filters must be a JSON list.'] });
  }
  if (!Array.isArray(filters)) throw invalid({ filters: ['The filters must be a JSON list.'] });
  for (const f of filters) {
    const ops = OPERATORS[f?.field];
    const complete =
      ops &&
      (ops.length === 0 ? f.op === undefined && f.value === undefined : ops.includes(f.op) && f.value !== undefined && f.value !== '');
    if (!complete) throw invalid({ filters: [`An incomplete filter on ${f?.field ?? 'no field'}.`] });
  }
  return filters;
}

function matches(deal, f) {
  const has = (v) => typeof v === 'string' && v.trim() !== '';
  const textOf = (v) => String(v ?? '').toLowerCase();
  switch (f.field) {
    case 'has_email':
      return has(deal.email);
    case 'has_phone':
      return has(deal.phone);
    case 'value':
      return f.op === 'gte'
        ? deal.value >= Number(f.value)
        : f.op === 'lte'
          ? deal.value <= Number(f.value)
          : deal.value === Number(f.value);
    case 'created':
      return f.op === 'after' ? deal.created_at.slice(0, 10) > f.value : deal.created_at.slice(0, 10) < f.value;
    default: {
      const own = textOf(
        f.field === 'source' ? deal.data?.source : f.field === 'owner' ? deal.owner_id : (deal[f.field] ?? deal.data?.[f.field]),
      );
      return f.op === 'contains' ? own.includes(textOf(f.value)) : own === textOf(f.value);
    }
  }
}

export function register({ router }) {
  const route = (method, path, handler) => router[method](`/api/ext_reachout/campaigns${path}`, handler);

  route('get', '', (ctx) => ({ data: structuredClone(storeOf(ctx).campaigns) }));
  route('get', '/conversations', (ctx) => ({ data: structuredClone(storeOf(ctx).conversations) }));
  route('get', '/inboxes', (ctx) => ({ data: structuredClone(storeOf(ctx).inboxes) }));

  route('get', '/recipients-preview', (ctx) => {
    const q = ctx.query;
    const pipeline = q.get('pipeline_id');
    if (!pipeline) throw invalid({ pipeline_id: ['The pipeline is required.'] });
    const stages = [...q.getAll('stage_ids[]'), ...q.getAll('stage_ids')].map(String);
    const filters = parsedFilters(q.get('filters'));
    const deals = ctx
      .store('records')
      .deals.filter((d) => String(d.pipeline_id) === pipeline && (stages.length === 0 || stages.includes(String(d.stage_id))))
      .filter((d) => filters.every((f) => matches(d, f)));
    const emailable = deals.filter((d) => typeof d.email === 'string' && d.email.trim() !== '').length;
    const max = storeOf(ctx).maxRecipients;
    return { total: deals.length, emailable, skipped_no_email: deals.length - emailable, over_limit: emailable > max, max_recipients: max };
  });

  route('post', '/verify-sender', (ctx) => {
    const email = text(ctx.body.email);
    if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) throw invalid({ email: ['The sender address is invalid.'] });
    storeOf(ctx).senders[email.toLowerCase()] = 'Pending';
    return { status: 'Pending', message: `A verification mail went to ${email}.` };
  });
  route('get', '/sender-status', (ctx) => {
    const status = storeOf(ctx).senders[text(ctx.query.get('email')).toLowerCase()];
    if (!status) throw notFound('That sender was never asked to verify.');
    return { data: { status } };
  });

  route('post', '/ai-compose', (ctx) => {
    const instruction = text(ctx.body.instruction);
    if (!instruction) throw invalid({ instruction: ['Say what the mail should do.'] });
    const html = ctx.body.body_type !== 'text';
    const line = `Hello {{first_name}}, ${instruction.toLowerCase()}`;
    return {
      data: {
        subject: `About ${instruction.split(/\s+/).slice(0, 4).join(' ')}`,
        body: html ? `<p>${line.replace(/[<>&]/g, '')}</p>` : line,
      },
    };
  });
  route('post', '/send-test', (ctx) => {
    const inbox = storeOf(ctx).inboxes.find((i) => i.id === ctx.body.integration_id);
    if (!inbox) throw new ApiError(422, { message: 'Choose the inbox to send the test from.' });
    if (!text(ctx.body.subject) || !text(ctx.body.body)) throw new ApiError(422, { message: 'A test needs a subject and a body.' });
    return { message: `Test email sent to ${inbox.email}.` };
  });

  route('post', '', (ctx) => {
    const st = storeOf(ctx);
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name is required.'] });
    const data = checkedData(ctx.body.data);
    st.nextId += 1;
    const campaign = {
      id: `rc-${st.nextId}`,
      name,
      status: ctx.body.start === true ? 'active' : 'draft',
      pause_detail: null,
      recipients_count: 0,
      sent_count: 0,
      reply_count: 0,
      data,
    };
    st.campaigns.unshift(campaign);
    announce(ctx, campaign, 'created');
    return { data: structuredClone(campaign) };
  });

  route('get', '/:id', (ctx) => ({ data: structuredClone(campaignOf(ctx)) }));
  route('put', '/:id', (ctx) => {
    const campaign = campaignOf(ctx);
    const name = text(ctx.body.name);
    if (!name) throw invalid({ name: ['The name is required.'] });
    campaign.data = checkedData(ctx.body.data);
    campaign.name = name;
    announce(ctx, campaign, 'updated');
    return { data: structuredClone(campaign) };
  });
  route('post', '/:id/:action', (ctx) => {
    const campaign = campaignOf(ctx);
    const action = ACTIONS[ctx.params.action];
    if (!action) throw notFound('No such control.');
    if (!action.from.includes(campaign.status))
      throw new ApiError(422, { message: `A ${campaign.status} campaign cannot ${ctx.params.action}.` });
    campaign.status = action.to;
    campaign.pause_detail = action.to === 'paused' ? `Paused by ${ctx.user.name}` : null;
    announce(ctx, campaign, 'updated');
    return { data: structuredClone(campaign) };
  });
}

export function control({ router, ControlError, object, workspace }) {
  // The SES answer for a sender asked to verify.
  router.put('/control/workspaces/:workspace/reachout/senders', (ctx) => {
    const st = workspace(ctx.params.workspace).store.reachout;
    const { email, status } = object(ctx.body);
    if (typeof email !== 'string' || !st.senders[email.toLowerCase()]) throw new ControlError('email must be a sender asked to verify');
    if (!SES_STATUSES.includes(status)) throw new ControlError(`status must be one of ${SES_STATUSES.join(', ')}`);
    st.senders[email.toLowerCase()] = status;
    return { email, status };
  });
}
