// Agent chats: each user's own list, one chat with its messages and paging,
// posts (JSON or multipart with attachments served back), tab-bound chats,
// archive and delete, tool permissions, the catalogue and worker trees. Posts
// hand the reply to the agent engine; changes are announced on the user's
// channel as "agent.chat" events. Only the owner may join "agent.<id>".
import { ApiError, forbidden, invalid, notFound } from '../http.mjs';
import { Reply } from '../router.mjs';
import { userChannel } from '../realtime/channels.mjs';
import { GREETING_MARKER, TOOLS } from '../fixtures/agents.mjs';

const MODES = ['agent', 'plan', 'ask'];
const TOOL_MODES = ['ask', 'always', 'off'];
const MAX_FILES = 10;
const FIRST_PAGE = 30;

export const hasAgents = (user) => user.has_god_mode || user.component_access.includes('component.agents');

const errorBody = (status, message) => new ApiError(status, { message, error: { message } });

function sizeHuman(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

const chatRecord = ({ owner: _owner, ...chat }) => ({ ...chat });

export function register({ router, channels }) {
  const agents = (ctx) => ctx.store('agents');
  const guarded = (handler) => (ctx) => {
    if (!hasAgents(ctx.user)) throw forbidden();
    return handler(ctx);
  };
  const ownChat = (ctx, id = ctx.params.id) => {
    const chat = agents(ctx).chats.get(Number(id));
    if (!chat || chat.owner !== ctx.user.id) throw errorBody(404, 'Agent not found.');
    return chat;
  };
  const announce = (ctx, data) => ctx.sim.broadcast(ctx.workspace, `private-${userChannel(ctx.tenant, ctx.user.id)}`, 'agent.chat', data);
  const modeOf = (value) => (MODES.includes(value) ? value : 'agent');

  // A chat's reply stream is its owner's alone.
  channels.allow((name, { user, workspace }) => {
    const m = /^agent\.(\d+)$/.exec(name);
    if (!m) return null;
    const chat = workspace?.store.agents.chats.get(Number(m[1]));
    return chat && chat.owner === user.id && hasAgents(user) ? 'allow' : 'deny';
  });

  function newChat(ctx, fields) {
    const store = agents(ctx);
    const now = new Date().toISOString();
    const chat = {
      id: store.nextChatId++,
      owner: ctx.user.id,
      title: 'New chat',
      status: 'active',
      mode: 'agent',
      tab_id: null,
      created_at: now,
      updated_at: now,
      ...fields,
    };
    store.chats.set(chat.id, chat);
    store.messages.set(chat.id, []);
    announce(ctx, { type: 'chat_created', agent_id: chat.id, agent: chatRecord(chat), tab_id: chat.tab_id });
    return chat;
  }

  router.get(
    '/api/agents',
    guarded((ctx) => {
      const search = (ctx.query.get('search') ?? '').trim().toLowerCase();
      const perPage = Math.min(Math.max(Number(ctx.query.get('per_page') ?? ctx.query.get('limit')) || 25, 1), 100);
      const page = Math.max(Number(ctx.query.get('page')) || 1, 1);
      const mine = [...agents(ctx).chats.values()]
        .filter((c) => c.owner === ctx.user.id && !c.briefing && (!search || c.title.toLowerCase().includes(search)))
        .sort((a, b) => b.updated_at.localeCompare(a.updated_at));
      const lastPage = Math.max(1, Math.ceil(mine.length / perPage));
      return {
        data: mine.slice((page - 1) * perPage, page * perPage).map(chatRecord),
        meta: { current_page: page, last_page: lastPage, per_page: perPage, total: mine.length },
      };
    }),
  );

  router.post(
    '/api/agents',
    guarded((ctx) => ({ data: chatRecord(newChat(ctx, { mode: modeOf(ctx.body.mode) })) })),
  );

  router.post(
    '/api/agents/for-tab',
    guarded((ctx) => {
      const tabId = ctx.body.tab_id;
      if ((typeof tabId !== 'string' && typeof tabId !== 'number') || String(tabId) === '')
        throw invalid({ tab_id: ['The tab id is required.'] });
      const bound = [...agents(ctx).chats.values()].find(
        (c) => c.owner === ctx.user.id && c.tab_id === String(tabId) && c.status !== 'archived',
      );
      return { data: chatRecord(bound ?? newChat(ctx, { tab_id: String(tabId), mode: modeOf(ctx.body.mode) })) };
    }),
  );

  router.get(
    '/api/agents/permissions',
    guarded((ctx) => {
      const modes = agents(ctx).toolModes.get(ctx.user.id) ?? new Map();
      return { data: TOOLS.map((t) => ({ ...t, mode: modes.get(t.tool) ?? 'ask' })) };
    }),
  );

  router.put(
    '/api/agent-tool-permissions/mode',
    guarded((ctx) => {
      const { tool, mode } = ctx.body;
      if (!TOOLS.some((t) => t.tool === tool)) throw invalid({ tool: ['Unknown tool.'] });
      if (!TOOL_MODES.includes(mode)) throw invalid({ mode: [`The mode must be one of ${TOOL_MODES.join(', ')}.`] });
      if (mode === 'always' && !ctx.user.is_admin) throw errorBody(403, 'Only an administrator can always allow a tool.');
      const store = agents(ctx).toolModes;
      if (!store.has(ctx.user.id)) store.set(ctx.user.id, new Map());
      store.get(ctx.user.id).set(tool, mode);
      return { data: { tool, mode } };
    }),
  );

  router.get(
    '/api/init/agent-catalog',
    guarded((ctx) => structuredClone(agents(ctx).catalog)),
  );

  router.get(
    '/api/agents/:id',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      const all = agents(ctx).messages.get(chat.id);
      return { data: { ...chatRecord(chat), messages: all.slice(-FIRST_PAGE) }, meta: { has_more_messages: all.length > FIRST_PAGE } };
    }),
  );

  router.get(
    '/api/agents/:id/messages',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      const all = agents(ctx).messages.get(chat.id);
      const perPage = Math.min(Math.max(Number(ctx.query.get('per_page')) || 50, 1), 100);
      const before = ctx.query.get('before');
      const end = before === null ? all.length : all.findIndex((m) => String(m.id) === before);
      if (end < 0) throw invalid({ before: ['No such message.'] });
      const page = all.slice(Math.max(0, end - perPage), end);
      const hasMore = end - page.length > 0;
      return { data: page, has_more: hasMore, next_cursor: hasMore ? page[0].id : null };
    }),
  );

  router.post(
    '/api/agents/:id/messages',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      const store = agents(ctx);
      const multipart = Array.isArray(ctx.body.files) && ctx.body.fields;
      const body = multipart ? { ...ctx.body.fields } : { ...ctx.body };
      if (multipart) {
        for (const key of ['mentions', 'active_entity', 'open_tabs']) {
          if (typeof body[key] !== 'string') continue;
          try {
            body[key] = JSON.parse(body[key]);
          } catch {
            throw invalid({ [key]: [`The ${key} field must be JSON.`] });
          }
        }
      }
      const content = typeof body.content === 'string' ? body.content : '';
      const files = multipart ? ctx.body.files : [];
      if (content.trim() === '' && files.length === 0) throw invalid({ content: ['The content field is required.'] });
      if (files.length > MAX_FILES) throw invalid({ files: [`At most ${MAX_FILES} files.`] });
      if (files.some((f) => !/^files\[\d+\]$/.test(f.field))) throw invalid({ files: ['Files are sent as files[n].'] });
      if (body.mode !== undefined && !MODES.includes(body.mode)) throw invalid({ mode: ['Unknown mode.'] });

      const attachments = files.map((file) => {
        const id = store.nextUploadId++;
        store.uploads.set(id, { chat: chat.id, owner: ctx.user.id, type: file.type, bytes: file.bytes });
        return {
          id,
          name: file.filename,
          url: `${ctx.workspace.origin}/api/agents/${chat.id}/attachments/${id}`,
          mime_type: file.type,
          size_human: sizeHuman(file.size),
          is_image: file.type.startsWith('image/'),
        };
      });
      const message = {
        id: store.nextMessage(),
        role: 'user',
        content,
        created_at: new Date().toISOString(),
        ...(Array.isArray(body.mentions) && body.mentions.length ? { mentions: body.mentions } : {}),
        ...(attachments.length ? { attachments } : {}),
      };
      const log = store.messages.get(chat.id);
      const firstUserMessage = content !== GREETING_MARKER && !log.some((m) => m.role === 'user' && m.content !== GREETING_MARKER);
      log.push(message);
      if (firstUserMessage && chat.title === 'New chat' && content.trim())
        chat.title = content.length > 50 ? `${content.slice(0, 50)}...` : content;
      if (body.mode) chat.mode = body.mode;
      chat.updated_at = message.created_at;
      const clientId = typeof body.client_id === 'string' ? body.client_id : null;
      announce(ctx, { type: 'message_sent', agent_id: chat.id, client_id: clientId, message_id: message.id, content, attachments });
      const { needsClarification } = ctx.sim.agents.accept(ctx.workspace, chat, ctx.user, body);
      return { data: { id: message.id, client_id: clientId }, needs_clarification: needsClarification };
    }),
  );

  router.get(
    '/api/agents/:id/attachments/:upload',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      const upload = agents(ctx).uploads.get(Number(ctx.params.upload));
      if (!upload || upload.chat !== chat.id) throw notFound('No such attachment.');
      return Reply.bytes(200, upload.bytes, upload.type);
    }),
  );

  router.get(
    '/api/agents/:id/worker-tree',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      const tree = agents(ctx).workerTrees.get(chat.id) ?? {
        workers: [],
        meta: { total: 0, completed: 0, failed: 0, progress_percent: 0 },
      };
      return { data: structuredClone(tree) };
    }),
  );

  router.post(
    '/api/agents/:id/archive',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      chat.status = 'archived';
      chat.updated_at = new Date().toISOString();
      announce(ctx, { type: 'chat_archived', agent_id: chat.id });
      return { data: chatRecord(chat) };
    }),
  );

  router.delete(
    '/api/agents/:id',
    guarded((ctx) => {
      const chat = ownChat(ctx);
      agents(ctx).chats.delete(chat.id);
      agents(ctx).messages.delete(chat.id);
      announce(ctx, { type: 'chat_deleted', agent_id: chat.id });
      return { ok: true };
    }),
  );
}
