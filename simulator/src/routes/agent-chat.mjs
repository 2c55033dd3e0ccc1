// What the chat panel asks of the server besides the chat itself:
// transcription of a dictation, saving an attachment to Files, the user's
// spoken name, a guided lot's readiness, and the Slack searches of the
// mention list. The control plane sets the next transcript and a fixed
// mention-search answer of a given size.
import { invalid, notFound } from '../http.mjs';
import { hasAgents } from './agents.mjs';
import { forbidden } from '../http.mjs';

// dictation sends "recording.<ext>", a spoken steer "steer.<ext>"
const AUDIO_EXTENSIONS = /^(recording|steer)\.(webm|ogg|m4a|mp3)$/;

export const SLACK_CHANNELS = [
  { id: 'C100', name: 'ad-campaigns', display_name: '#ad-campaigns', workspace_name: 'Acme Slack', is_private: false },
  { id: 'C101', name: 'admin', display_name: '#admin', workspace_name: 'Acme Slack', is_private: true },
  { id: 'C102', name: 'general', display_name: '#general', workspace_name: 'Acme Slack', is_private: false },
];
export const SLACK_USERS = [
  { id: 'U200', display_name: 'Adele Slack', name: 'adele', email: 'adele@slack.test', workspace_name: 'Acme Slack' },
  { id: 'U201', display_name: 'Bert Slack', name: 'bert', email: 'bert@slack.test', workspace_name: 'Acme Slack' },
];

const limitOf = (query) => Math.min(Math.max(Number(query.get('limit')) || 10, 1), 50);

function slackSearch(list, query, fields) {
  const q = (query.get('q') ?? '').trim().toLowerCase();
  if (q.length < 2) throw invalid({ q: ['The query needs at least 2 characters.'] });
  return list
    .filter((row) =>
      fields.some((f) =>
        String(row[f] ?? '')
          .toLowerCase()
          .includes(q),
      ),
    )
    .slice(0, limitOf(query));
}

/** The fixed answer of a server-indexed workspace: `count` contacts matching any query, named `name` when given. */
export function mentionFixture({ count, name }, query) {
  const q = (query.get('q') ?? '').trim();
  const contacts = Array.from({ length: count }, (_, i) => ({
    id: 7000 + i,
    display_name: name ?? `${q || 'Contact'} result ${i + 1}`,
    email: `result${i + 1}@fixture.test`,
  }));
  return { contacts, tasks: [], documents: [], files: [] };
}

export function register({ router }) {
  const agents = (ctx) => ctx.store('agents');
  const guarded = (handler) => (ctx) => {
    if (!hasAgents(ctx.user)) throw forbidden();
    return handler(ctx);
  };
  const ownChat = (ctx) => {
    const chat = agents(ctx).chats.get(Number(ctx.params.id));
    if (!chat || chat.owner !== ctx.user.id) throw notFound('Agent not found.');
    return chat;
  };

  router.post(
    '/api/agents/:id/transcribe',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      const audio = Array.isArray(ctx.body?.files) ? ctx.body.files.find((f) => f.field === 'audio') : null;
      if (!audio || audio.size === 0) throw invalid({ audio: ['The audio file is required.'] });
      if (!AUDIO_EXTENSIONS.test(audio.filename)) throw invalid({ audio: ['The recording must be webm, ogg, m4a or mp3.'] });
      const seconds = Number(ctx.body.fields?.duration_seconds);
      if (!Number.isFinite(seconds) || seconds <= 0) throw invalid({ duration_seconds: ['The duration is required.'] });
      const store = agents(ctx);
      store.transcriptions.push({ chat: chat.id, filename: audio.filename, type: audio.type, size: audio.size, seconds });
      return { text: store.nextTranscript };
    }),
  );

  router.post(
    '/api/agents/:id/uploads/:upload/save-to-files',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      const store = agents(ctx);
      const upload = store.uploads.get(Number(ctx.params.upload));
      if (!upload || upload.chat !== chat.id || upload.owner !== ctx.user.id) throw notFound('No such attachment.');
      store.savedToFiles.push(Number(ctx.params.upload));
      return { data: { saved: true } };
    }),
  );

  router.get(
    '/api/vendrift/lots',
    guarded((ctx) => {
      const status = ctx.query.get('status');
      const builder = ctx.query.get('builder_agent_id');
      const perPage = Math.min(Math.max(Number(ctx.query.get('per_page')) || 15, 1), 50);
      const lots = [...agents(ctx).lots.values()].filter(
        (lot) => lot.owner === ctx.user.id && (!status || lot.status === status) && (!builder || String(lot.builder_agent_id) === builder),
      );
      return { data: lots.slice(0, perPage).map(({ owner: _o, ...lot }) => ({ ...lot, readiness: undefined })) };
    }),
  );

  router.get(
    '/api/vendrift/lots/:id',
    guarded((ctx) => {
      const lot = agents(ctx).lots.get(Number(ctx.params.id));
      if (!lot || lot.owner !== ctx.user.id) throw notFound('No such lot.');
      const { owner: _o, ...record } = lot;
      return { data: structuredClone(record) };
    }),
  );

  router.get('/api/slack/channels/search', (ctx) => ({ channels: slackSearch(SLACK_CHANNELS, ctx.query, ['name', 'display_name']) }));
  router.get('/api/slack/users/search', (ctx) => ({ users: slackSearch(SLACK_USERS, ctx.query, ['display_name', 'name', 'email']) }));
}
