// The phone line's AI voice agents: agents per direction, their tools and
// voices with spoken previews, greeting tests and test calls, call recording
// and pronunciations, and outbound campaigns drafted from a brief. Every route
// needs the dialer, and the server enforces the campaign limits itself.
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { OUTBOUND_TOOLS, VOICES, VOICE_ACTIONS } from '../fixtures/voice-agents.mjs';
import { applyPhoneSettings } from './dialer-settings.mjs';

const TYPES = ['inbound', 'outbound'];
const PHONE = /^\+?[0-9][0-9 ]{6,18}$/;
const refuse = (message, extra = {}) => new ApiError(422, { message, ...extra });
const text = (v, max) => (typeof v === 'string' && v.trim() !== '' && v.length <= max ? v.trim() : null);

/** A short MPEG audio clip of silence: a few frames with an empty body. */
function silentMp3() {
  const frame = Buffer.alloc(417);
  frame.set([0xff, 0xfb, 0x90, 0x64]);
  return Buffer.concat(Array.from({ length: 8 }, () => frame)).toString('base64');
}

export function register({ router }) {
  const dialer = (handler) => (ctx) => {
    if (!ctx.user.has_god_mode && !(ctx.user.component_access ?? []).includes('component.dialer')) throw forbidden();
    return handler(ctx);
  };
  const store = (ctx) => ctx.store('voiceAgents');
  const route = (method, path, handler) => router[method](`/api/ext_dialer${path}`, dialer(handler));

  route('get', '/agents', (ctx) => ({ agents: structuredClone(store(ctx).agents) }));

  function checkedAgent(body) {
    if (!TYPES.includes(body.type)) throw invalid({ type: ['The type must be inbound or outbound.'] });
    const voice = VOICES.find((v) => v.id === body.voice_id);
    if (!voice) throw invalid({ voice_id: ['Choose a voice.'] });
    const tools = body.data?.enabled_tools ?? {};
    const known = new Set(VOICE_ACTIONS[body.type].map((a) => a.id));
    if (typeof tools !== 'object' || Object.entries(tools).some(([k, v]) => !known.has(k) || typeof v !== 'boolean'))
      throw invalid({ 'data.enabled_tools': ['Unknown tool.'] });
    const greeting = typeof body.greeting === 'string' ? body.greeting.slice(0, 1000) : '';
    return {
      type: body.type,
      name: body.type === 'inbound' ? 'Inbound Agent' : 'Outbound Agent',
      voice_id: voice.id,
      voice_name: voice.name,
      greeting,
      data: { enabled_tools: { ...tools }, ...(body.type === 'inbound' ? { pin_bypass: body.data?.pin_bypass === true } : {}) },
    };
  }

  route('post', '/agents', (ctx) => {
    const st = store(ctx);
    const agent = checkedAgent(ctx.body ?? {});
    if (st.agents.some((a) => a.type === agent.type)) throw refuse(`There is already an ${agent.type} agent.`);
    st.nextId += 1;
    const saved = { id: `va-${st.nextId}`, ...agent };
    st.agents.push(saved);
    return { success: true, agent: structuredClone(saved) };
  });

  route('put', '/agents/:id', (ctx) => {
    const found = store(ctx).agents.find((a) => a.id === ctx.params.id);
    if (!found) throw notFound('No such agent.');
    const agent = checkedAgent({ ...ctx.body, type: found.type });
    Object.assign(found, agent);
    return { success: true, agent: structuredClone(found) };
  });

  route('get', '/voice-actions', (ctx) => ({
    ...structuredClone(VOICE_ACTIONS),
    voice_pin_set: store(ctx).voicePinSet,
    effective_inbound: [
      { id: 'transfer_call', state: 'implied' },
      { id: 'cancel_booking', state: 'unavailable' },
    ],
  }));

  route('get', '/voices', () => ({ voices: structuredClone(VOICES) }));

  route('post', '/voices/preview', (ctx) => {
    if (!VOICES.some((v) => v.id === ctx.body?.voice) && ctx.body?.voice !== 'ara') throw invalid({ voice: ['Unknown voice.'] });
    if (!text(ctx.body?.text, 500)) throw invalid({ text: ['Some text to speak is required.'] });
    return { audio: silentMp3() };
  });

  route('post', '/agents/greeting-test', (ctx) => {
    const greeting = text(ctx.body?.greeting, 1000);
    if (!greeting) throw refuse('Write a greeting first.');
    if (!VOICES.some((v) => v.id === ctx.body?.voice)) throw refuse('Choose a voice first.');
    const words = greeting.split(/\s+/).length;
    return { feedback: words > 20 ? 'Friendly, but long: keep it under 20 words.' : 'Clear and friendly.', audio: silentMp3() };
  });

  route('post', '/agents/test-call', (ctx) => {
    const phone = typeof ctx.body?.phone === 'string' ? ctx.body.phone.trim() : '';
    if (!PHONE.test(phone)) return { success: false, error: 'Enter the number in international format, like +44 7700 900123.' };
    if (!store(ctx).agents.some((a) => a.type === 'outbound')) return { success: false, error: 'Save the outbound agent first.' };
    return { success: true };
  });

  route('get', '/phone-number', (ctx) => {
    const [first] = ctx.store('voice').numbers;
    return { number: first ? { phone_number: first.number } : null, tenant_country: ctx.workspace.tenant.country_code ?? null };
  });

  route('put', '/settings', (ctx) => {
    const st = store(ctx);
    const body = ctx.body ?? {};
    applyPhoneSettings(st.settings, body, ctx.store('dialer'));
    if (body.record_calls !== undefined) {
      if (typeof body.record_calls !== 'boolean') throw invalid({ record_calls: ['Must be true or false.'] });
      st.settings.record_calls = body.record_calls;
    }
    if (body.pronunciations !== undefined) {
      const rows = body.pronunciations;
      if (!Array.isArray(rows) || rows.some((r) => !text(r?.word, 100) || !text(r?.say_as, 200)))
        throw invalid({ pronunciations: ['Each pronunciation needs a word and how to say it.'] });
      const now = new Date().toISOString();
      const before = new Map(st.settings.pronunciations.map((p) => [p.word, p]));
      for (const old of st.settings.pronunciations)
        if (!rows.some((r) => r.word.trim() === old.word && r.say_as.trim() === old.say_as)) st.settings.pronunciation_history.unshift(old);
      st.settings.pronunciations = rows.map((r) => {
        const kept = before.get(r.word.trim());
        return kept && kept.say_as === r.say_as.trim()
          ? kept
          : { word: r.word.trim(), say_as: r.say_as.trim(), added_by_name: ctx.user.name, added_at: now, source: 'user' };
      });
    }
    return { success: true, settings: structuredClone(st.settings) };
  });

  route('get', '/outbound/tools', () => ({ tools: structuredClone(OUTBOUND_TOOLS) }));

  route('post', '/outbound/plan', (ctx) => {
    const task = typeof ctx.body?.task === 'string' ? ctx.body.task.trim() : '';
    if (task.length < 10 || task.length > 2000) throw refuse('Describe the task in 10 to 2,000 characters.');
    if (store(ctx).insufficientCredits)
      throw new ApiError(402, { success: false, error: 'insufficient_credits', message: 'Not enough credit.' });
    return {
      success: true,
      brief: {
        objective: `Call each customer about: ${task}`,
        opening: "Hi, this is Acme's assistant calling.",
        talking_points: ['Remind them of the open item', 'Offer a new date'],
        never_break_rules: ['Never promise a discount', 'Never share other customers’ details'],
        success_criteria: 'The customer agrees a date.',
      },
      proposed_tools: ['book_meeting'],
    };
  });

  route('post', '/batches', (ctx) => {
    const body = ctx.body ?? {};
    const name = text(body.name, 200);
    if (!name) throw refuse('The campaign needs a name of at most 200 characters.');
    if (typeof body.objective !== 'string' || body.objective.length > 1000) throw refuse('The objective may be at most 1,000 characters.');
    const items = Array.isArray(body.items) ? body.items : [];
    if (items.length === 0) throw refuse('Choose at least one contact with a phone number.');
    const called = (i) => typeof i?.contact_id === 'string' || typeof i?.deal_id === 'string';
    if (items.some((i) => !called(i) || !PHONE.test(String(i?.phone_number ?? '').trim())))
      throw refuse('Every call needs a contact and a phone number.');
    const minutes = body.per_call_max_minutes;
    if (minutes !== null && minutes !== undefined && (!Number.isInteger(minutes) || minutes < 1 || minutes > 60))
      throw refuse('Minutes per call must be between 1 and 60.');
    const cents = body.max_cost_usd_cents;
    if (cents !== null && cents !== undefined && (!Number.isInteger(cents) || cents < 100 || cents > 1_000_000))
      throw refuse('The campaign budget must be between $1 and $10,000.');
    const st = store(ctx);
    st.nextId += 1;
    const batch = {
      id: `batch-${st.nextId}`,
      name,
      purpose: body.purpose ?? null,
      status: 'queued',
      items_count: items.length,
      deal_campaign: items.every((i) => typeof i.deal_id === 'string'),
    };
    st.batches.push({ ...batch, body: structuredClone(body) });
    return { success: true, batch };
  });
}
