// The sign-in page the desktop app opens in the system browser. A good
// sign-in mints a token and ends in a redirect to the app's deep link.
import { escapeHtml } from '../http.mjs';
import { Reply } from '../router.mjs';
import { safeEqual } from '../world.mjs';

export const LINK_FORMS = Object.freeze(['domain', 'tenant-host', 'tenant']);

const FAILED = 'These credentials do not match our records.';

/**
 * The `vask://connect` link for a minted token, in the form the settings ask for:
 * `domain`; or the older `tenant` + `host` (the domain split at its first dot);
 * or `tenant` holding the whole domain.
 */
export function connectLink(form, workspace, token) {
  const { domain } = workspace;
  const query = new URLSearchParams();
  if (form === 'tenant-host') {
    const dot = domain.indexOf('.');
    query.set('tenant', domain.slice(0, dot));
    query.set('host', domain.slice(dot + 1));
  } else if (form === 'tenant') {
    query.set('tenant', domain);
  } else {
    query.set('domain', domain);
  }
  query.set('name', workspace.tenant.name);
  query.set('token', token);
  return `vask://connect?${query}`;
}

function page(workspace, { email = '', error = null } = {}) {
  const name = escapeHtml(workspace.tenant.name);
  const people = workspace.users
    .map((u) => `<li>${escapeHtml(u.name)} — <code>${escapeHtml(u.email)}</code>${u.is_admin ? ' (staff)' : ''}</li>`)
    .join('');
  return `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Sign in · ${name}</title>
<style>body{font:15px system-ui,sans-serif;max-width:26rem;margin:3rem auto;padding:0 1rem}label,input,button{display:block;width:100%;margin:.4rem 0}input,button{padding:.5rem;box-sizing:border-box}.error{color:#b00020}</style>
</head>
<body>
<h1>Sign in to ${name}</h1>
${error ? `<p class="error" role="alert">${escapeHtml(error)}</p>` : ''}
<form method="post" action="/login">
<input type="hidden" name="desktop" value="osx">
<label for="email">Email</label><input id="email" name="email" type="email" autocomplete="username" required value="${escapeHtml(email)}">
<label for="password">Password</label><input id="password" name="password" type="password" autocomplete="current-password" required>
<button type="submit">Sign in</button>
</form>
<h2>People in this workspace</h2>
<ul>${people}</ul>
</body>
</html>
`;
}

export function register({ router }) {
  // Only the desktop sign-in is served; the web sign-in is not part of this server.
  router.get('/login', (ctx) => {
    if (ctx.query.get('desktop') !== 'osx') return Reply.html(404, '<!doctype html><p>Not found.</p>');
    return Reply.html(200, page(ctx.workspace));
  });

  router.post('/login', (ctx) => {
    const { email, password, desktop } = ctx.body;
    if (desktop !== 'osx') return Reply.html(404, '<!doctype html><p>Not found.</p>');
    const typed = typeof email === 'string' ? email.trim().toLowerCase() : '';
    const user = ctx.workspace.users.find((u) => u.email === typed);
    // Compare even for an unknown address so both failures take the same path.
    const ok = safeEqual(typeof password === 'string' ? password : '', user?.password ?? '\0') && user !== undefined;
    if (!ok) return Reply.html(422, page(ctx.workspace, { email: typed, error: FAILED }));
    const token = ctx.sim.tokens.mint(ctx.workspace, user);
    return Reply.redirect(connectLink(ctx.sim.settings.loginLink, ctx.workspace, token));
  });
}
