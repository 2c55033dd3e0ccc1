// The phone set-up and its settings: the settings answer with costs and
// statistics, regulatory bundles reviewed by the telecoms regulator (approved
// or refused by control call), the number search and provisioning with the
// provider's refusals, the messaging number, greetings, the system status and
// the do-not-call list.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';

const APPROVED = ['approved', 'twilio-approved', 'compliant'];
const BUNDLE_STATUSES = ['pending-review', 'in-review', 'rejected', ...APPROVED];
const PROVISION_ERRORS = ['insufficient_credits', 'bundle_pending', 'bundle_required', 'number_taken'];
const INBOUND_MODES = ['agent', 'hybrid', 'disabled'];
const REQUIRED_DETAILS = [
  'company_name',
  'registration_authority',
  'registration_number',
  'website',
  'street_name',
  'town_city',
  'postcode',
  'rep_first_name',
  'rep_last_name',
  'rep_email',
  'rep_phone',
];
// Phone settings the page may write; anything else in the body is left alone.
const PHONE_FIELDS = {
  default_voice_id: (v) => v === null || typeof v === 'string',
  default_voice_name: (v) => v === null || typeof v === 'string',
  default_greeting: (v) => typeof v === 'string' && v.length <= 2000,
  max_call_duration_minutes: (v) => [5, 10, 15, 20, 30, 45, 60].includes(v),
  inbound_enabled: (v) => typeof v === 'boolean',
  inbound_mode: (v) => INBOUND_MODES.includes(v),
  inbound_disabled_message: (v) => typeof v === 'string' && v.length <= 2000,
  outside_hours_message: (v) => typeof v === 'string' && v.length <= 2000,
  business_hours: (v) => v !== null && typeof v === 'object' && !Array.isArray(v),
  hybrid_ring_hours: (v) => v !== null && typeof v === 'object' && !Array.isArray(v),
  hybrid_ring_count: (v) => Number.isInteger(v) && v >= 1 && v <= 20,
  hybrid_send_to_voicemail: (v) => typeof v === 'boolean',
  voicemail_greeting: (v) => typeof v === 'string' && v.length <= 2000,
  sms_agent_replies: (v) => typeof v === 'boolean',
  inbound_greeting: () => true,
  llm_model: () => true,
  max_duration_seconds: () => true,
};

const hasDialer = (user) => user.has_god_mode || (user.component_access ?? []).includes('component.dialer');
const text = (v) => (typeof v === 'string' ? v.trim() : '');

/** Writes the phone fields of a settings body into the saved settings; throws on a bad value. */
export function applyPhoneSettings(saved, body, dialer) {
  const errors = {};
  for (const [name, valid] of Object.entries(PHONE_FIELDS)) {
    if (body[name] === undefined) continue;
    if (!valid(body[name])) errors[name] = ['This value is not allowed.'];
  }
  if (body.onboarded !== undefined && typeof body.onboarded !== 'boolean') errors.onboarded = ['Must be true or false.'];
  if (Object.keys(errors).length > 0) throw invalid(errors);
  for (const name of Object.keys(PHONE_FIELDS)) if (body[name] !== undefined) saved[name] = structuredClone(body[name]);
  if (body.onboarded === true) dialer.onboarded = true;
}

function mobileBundles(st, country) {
  return st.bundles.filter((b) => b.number_type === 'Mobile' && b.country === country);
}

export function register({ router }) {
  const route = (method, path, handler) =>
    router[method](`/api/ext_dialer${path}`, (ctx) => {
      if (!hasDialer(ctx.user)) throw forbidden();
      return handler(ctx);
    });
  const dialer = (ctx) => ctx.store('dialer');
  const numbersOf = (ctx) => ctx.store('voice').numbers;

  route('get', '/settings', (ctx) => {
    const st = dialer(ctx);
    const numbers = structuredClone(numbersOf(ctx)).map((n) => ({ ...n, phone_number: n.number }));
    const calls = st.calls.filter((c) => c.status === 'completed');
    const seconds = calls.reduce((sum, c) => sum + (c.duration_seconds ?? 0), 0);
    return {
      numbers,
      phone_number: numbers[0]?.number ?? null,
      has_number: numbers.length > 0,
      onboarded: st.onboarded,
      sms_capable: st.smsCapable,
      settings: {
        ...structuredClone(ctx.store('voiceAgents').settings),
        messaging_number: st.messagingNumber,
        whatsapp_number: null,
        // a bundle stays pending until its number is provisioned
        pending_number: st.bundle ? { status: st.bundle.status === 'rejected' ? 'rejected' : 'pending_bundle_review' } : null,
      },
      cost: {
        per_minute_cents: 15,
        per_minute_local: { amount: 0.12 },
        max_duration_seconds: 600,
        number_monthly_cents: 200,
        number_monthly_local: { amount: 1.6, symbol: '£' },
        recording_per_minute_local: { value: 0.02, formatted: '£0.02' },
      },
      stats: {
        total_calls: st.calls.length,
        total_spend_cents: st.calls.reduce((sum, c) => sum + (c.cost_usd_cents ?? 0), 0),
        total_duration_seconds: seconds,
        avg_duration_seconds: calls.length ? Math.round(seconds / calls.length) : 0,
      },
    };
  });

  route('get', '/phone-numbers/bundle-status', (ctx) => {
    const st = dialer(ctx);
    return { status: st.bundle?.status ?? 'none', bundles: structuredClone(st.bundles) };
  });

  route('get', '/phone-numbers/bundles', (ctx) => ({ bundles: structuredClone(dialer(ctx).bundles) }));

  route('post', '/phone-numbers/submit-bundle', (ctx) => {
    const st = dialer(ctx);
    const body = ctx.body ?? {};
    const address = body.address && typeof body.address === 'object' ? body.address : {};
    const country = text(body.country).toUpperCase();
    if (!/^[A-Z]{2}$/.test(country)) throw invalid({ country: ['Choose a country.'] });
    const missing = REQUIRED_DETAILS.filter((k) => text(address[k]) === '');
    if (missing.length > 0) throw invalid(Object.fromEntries(missing.map((k) => [`address.${k}`, ['This field is required.']])));
    if (!/^https?:\/\//.test(text(address.website))) throw invalid({ 'address.website': ['The website needs a web address.'] });
    st.bundle = { status: 'pending-review', country, type: text(body.type) || 'Local', address: structuredClone(address) };
    st.bundles = [
      ...st.bundles.filter((b) => !(b.country === country && b.number_type === st.bundle.type)),
      { number_type: st.bundle.type, country, approved: false },
    ];
    return { success: false, pending_review: true, message: 'Your business details were sent to the regulator for review.' };
  });

  route('delete', '/phone-numbers/cancel-bundle', (ctx) => {
    const st = dialer(ctx);
    if (st.bundle) st.bundles = st.bundles.filter((b) => !(b.country === st.bundle.country && b.number_type === st.bundle.type));
    st.bundle = null;
    return { success: true };
  });

  route('get', '/phone-numbers/available', (ctx) => {
    const q = ctx.query;
    const country = text(q.get('country')).toUpperCase();
    const type = q.get('type') === 'Mobile' ? 'Mobile' : 'Local';
    if (!/^[A-Z]{2}$/.test(country)) throw invalid({ country: ['Choose a country.'] });
    const contains = text(q.get('contains'));
    const prefix = { GB: type === 'Mobile' ? '+447700' : '+44161', US: '+1415', DE: '+4930' }[country] ?? '+99';
    const numbers = [
      { phone_number: `${prefix}900100`, friendly_name: 'First line', capabilities: { voice: type === 'Local', sms: true } },
      { phone_number: `${prefix}900200`, friendly_name: 'Second line', capabilities: { voice: true, sms: type === 'Mobile' } },
      // offered by the provider without the capability this search needs
      { phone_number: `${prefix}900300`, friendly_name: 'Fax line', capabilities: { voice: false, sms: false } },
    ].filter((n) => contains === '' || n.phone_number.includes(contains));
    return { numbers, pricing: { local: { amount: 1.6, symbol: '£' }, retail_usd_cents: 200 } };
  });

  route('post', '/phone-numbers/provision', (ctx) => {
    const st = dialer(ctx);
    const body = ctx.body ?? {};
    const number = text(body.phone_number);
    const type = body.type === 'Mobile' ? 'Mobile' : 'Local';
    if (!/^\+[0-9]{6,16}$/.test(number)) throw invalid({ phone_number: ['Choose a number.'] });
    const refusal = st.provisionError;
    if (refusal === 'insufficient_credits')
      throw new ApiError(402, {
        success: false,
        error: 'insufficient_credits',
        message: 'Not enough credit for the first month.',
        required_formatted: '£1.60',
        balance_formatted: '£0.00',
      });
    if (refusal === 'bundle_pending') return { success: false, error: 'bundle_pending', message: 'The mobile bundle is still in review.' };
    if (refusal === 'bundle_required' || (type === 'Mobile' && body.country === 'GB' && !mobileBundles(st, 'GB').some((b) => b.approved)))
      return { success: false, error: 'bundle_required', message: 'An approved bundle is needed.' };
    if (refusal === 'number_taken')
      return { success: false, error: 'number_taken', message: 'That number was just taken. Choose another.' };
    if (type === 'Local') {
      ctx.store('voice').numbers.push({ number, country_code: text(body.country).toUpperCase(), capabilities: { voice: true, SMS: true } });
      st.bundle = null;
    }
    return { success: true, number: { phone_number: number, type } };
  });

  route('post', '/settings/messaging-number', (ctx) => {
    const st = dialer(ctx);
    const number = text(ctx.body?.phone_number);
    if (!/^\+?[0-9]{6,16}$/.test(number)) throw invalid({ phone_number: ['Choose a number.'] });
    st.messagingNumber = number;
    st.messagingSameAsVoice = ctx.body?.same_as_voice === true;
    return { success: true, messaging_number: number };
  });

  route('delete', '/phone-number', (ctx) => {
    ctx.store('voice').numbers.length = 0;
    const st = dialer(ctx);
    st.onboarded = false;
    st.messagingNumber = null;
    return { success: true };
  });

  route('post', '/generate-greeting', (ctx) => {
    if (ctx.store('voiceAgents').insufficientCredits)
      throw new ApiError(402, { success: false, error: 'insufficient_credits', message: 'Not enough credit.' });
    return { greeting: `Thanks for calling ${ctx.workspace.tenant.name}, how can I help you today?` };
  });

  route('get', '/system-status', (ctx) => ({ ...structuredClone(dialer(ctx).system) }));

  route('get', '/dnc', (ctx) => ({ entries: structuredClone(dialer(ctx).dnc) }));

  route('post', '/dnc', (ctx) => {
    const st = dialer(ctx);
    const number = text(ctx.body?.phone_number);
    if (!/^\+?[0-9][0-9 ()-]{5,18}$/.test(number)) return { success: false, error: 'Enter the number with its country code.' };
    if (st.dnc.some((e) => e.phone_number === number)) return { success: false, error: 'This number is already on the list.' };
    st.nextId += 1;
    const entry = {
      id: st.nextId,
      phone_number: number,
      reason: text(ctx.body?.reason).slice(0, 200) || null,
      created_at: new Date().toISOString(),
    };
    st.dnc.push(entry);
    return { success: true, entry: structuredClone(entry) };
  });

  route('delete', '/dnc/:id', (ctx) => {
    const st = dialer(ctx);
    const before = st.dnc.length;
    st.dnc = st.dnc.filter((e) => String(e.id) !== ctx.params.id);
    if (st.dnc.length === before) throw notFound('No such entry.');
    return { success: true };
  });
}

export function control({ router, ControlError, object, workspace }) {
  // The regulator's answer to the bundle under review.
  router.put('/control/workspaces/:workspace/dialer/bundle', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const st = ws.store.dialer;
    const { status } = object(ctx.body);
    if (!BUNDLE_STATUSES.includes(status)) throw new ControlError(`status must be one of ${BUNDLE_STATUSES.join(', ')}`);
    if (!st.bundle) throw new ControlError('no bundle is under review');
    st.bundle.status = status;
    for (const b of st.bundles)
      if (b.country === st.bundle.country && b.number_type === st.bundle.type) b.approved = APPROVED.includes(status);
    return { bundle: structuredClone(st.bundle) };
  });

  // The set-up as the server holds it: saved phone settings (replacing them), the numbers and the provider's answers.
  router.put('/control/workspaces/:workspace/dialer/setup', (ctx) => {
    const ws = workspace(ctx.params.workspace);
    const st = ws.store.dialer;
    const fields = object(ctx.body);
    if (fields.settings !== undefined) {
      const saved = ws.store.voiceAgents.settings;
      for (const name of Object.keys(PHONE_FIELDS)) delete saved[name];
      Object.assign(saved, structuredClone(object(fields.settings)));
    }
    if (fields.onboarded !== undefined) st.onboarded = fields.onboarded === true;
    if (fields.has_number === false) ws.store.voice.numbers.length = 0;
    if (fields.messaging_number !== undefined) st.messagingNumber = fields.messaging_number;
    if (fields.sms_capable !== undefined) st.smsCapable = fields.sms_capable === true;
    if (fields.provision_error !== undefined) {
      if (fields.provision_error !== null && !PROVISION_ERRORS.includes(fields.provision_error))
        throw new ControlError(`provision_error must be null or one of ${PROVISION_ERRORS.join(', ')}`);
      st.provisionError = fields.provision_error;
    }
    if (fields.bundles !== undefined) {
      if (!Array.isArray(fields.bundles)) throw new ControlError('bundles must be a list');
      st.bundles = structuredClone(fields.bundles);
    }
    if (fields.system !== undefined) st.system = { ...st.system, ...structuredClone(object(fields.system)) };
    return { onboarded: st.onboarded, numbers: ws.store.voice.numbers.length };
  });
}
