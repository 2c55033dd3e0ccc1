// Live voice and speech of a chat: the one-time key for the voice service,
// the voice tools the service calls through the page, usage reports, the
// transcript of an ended call, and speech as a short real WAV per text.
import { randomBytes } from 'node:crypto';
import { invalid, notFound, forbidden } from '../http.mjs';
import { Reply } from '../router.mjs';
import { toneWav } from '../wav.mjs';
import { hasAgents } from './agents.mjs';

const SPEECH_MODELS = new Set(['gpt-4o-mini-tts', 'tts-1', 'tts-1-hd']);

/** A quarter second of tone, its pitch taken from the text. */
export function speechWav(text) {
  let hash = 0;
  for (const c of text) hash = (hash * 31 + c.codePointAt(0)) >>> 0;
  return toneWav({ pitch: 300 + (hash % 500), seconds: 0.25, amplitude: 30 });
}

const isObject = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
const tokenCount = (v) => Number.isInteger(v) && v >= 0;

export function register({ router }) {
  const voice = (ctx) => ctx.store('liveVoice');
  const ownChat = (ctx) => {
    if (!hasAgents(ctx.user)) throw forbidden();
    const chat = ctx.store('agents').chats.get(Number(ctx.params.id));
    if (!chat || chat.owner !== ctx.user.id) throw notFound('Agent not found.');
    return chat;
  };

  router.post('/api/agents/:id/realtime-session', (ctx) => {
    const chat = ownChat(ctx);
    const { voice: name, locale, instructions } = ctx.body ?? {};
    if (typeof name !== 'string' || name === '') throw invalid({ voice: ['The voice is required.'] });
    if (typeof locale !== 'string') throw invalid({ locale: ['The locale is required.'] });
    if (instructions !== undefined && typeof instructions !== 'string') throw invalid({ instructions: ['Instructions must be text.'] });
    const key = `ek_${randomBytes(24).toString('base64url')}`;
    const store = voice(ctx);
    store.keys.set(key, { chat: chat.id, user: ctx.user.id });
    store.sessions.push({ chat: chat.id, voice: name, locale, instructions: instructions ?? null });
    return { client_secret: key };
  });

  router.post('/api/agents/:id/voice-tool', (ctx) => {
    const chat = ownChat(ctx);
    const { name, call_id: callId, arguments: args, context, active_entity: active } = ctx.body ?? {};
    if (typeof name !== 'string' || name === '') throw invalid({ name: ['The tool name is required.'] });
    if (!isObject(args)) throw invalid({ arguments: ['The arguments must be an object.'] });
    if (!Array.isArray(context) || context.length > 12) throw invalid({ context: ['At most 12 turns.'] });
    const store = voice(ctx);
    store.toolCalls.push({ chat: chat.id, name, call_id: callId, arguments: args, context, active_entity: active ?? null });
    const script = store.tools[name];
    if (script?.status) return Reply.json(script.status, script.body ?? { message: 'Tool failed.' });
    return { result: script ? structuredClone(script.result) : { success: false, error: `Unknown tool ${name}.` } };
  });

  router.post('/api/agents/:id/realtime-usage', (ctx) => {
    const chat = ownChat(ctx);
    const body = ctx.body ?? {};
    const fields = ['audio_input_tokens', 'audio_output_tokens', 'text_input_tokens', 'text_output_tokens'];
    for (const f of fields) if (!tokenCount(body[f])) throw invalid({ [f]: ['A whole number of tokens is required.'] });
    const store = voice(ctx);
    store.usage.push({ chat: chat.id, ...Object.fromEntries(fields.map((f) => [f, body[f]])) });
    return { depleted: store.depleted };
  });

  router.post('/api/agents/:id/voice-transcript', (ctx) => {
    const chat = ownChat(ctx);
    const turns = ctx.body?.turns;
    if (
      !Array.isArray(turns) ||
      !turns.every((t) => isObject(t) && (t.role === 'user' || t.role === 'assistant') && typeof t.content === 'string')
    )
      throw invalid({ turns: ['Turns of role and content are required.'] });
    voice(ctx).transcripts.push({ chat: chat.id, turns });
    return { saved: true };
  });

  router.post('/api/agents/:id/speak', (ctx) => {
    const chat = ownChat(ctx);
    const { text, voice: name, model, speed, instructions } = ctx.body ?? {};
    if (typeof text !== 'string' || text.trim() === '') throw invalid({ text: ['The text is required.'] });
    if (typeof name !== 'string' || name === '') throw invalid({ voice: ['The voice is required.'] });
    if (!SPEECH_MODELS.has(model)) throw invalid({ model: ['Unknown speech model.'] });
    if (typeof speed !== 'number' || speed < 0.25 || speed > 4) throw invalid({ speed: ['The speed must be 0.25 to 4.'] });
    voice(ctx).speeches.push({ chat: chat.id, text, voice: name, model, speed, instructions: instructions ?? null });
    return Reply.bytes(200, speechWav(text), 'audio/wav');
  });
}
