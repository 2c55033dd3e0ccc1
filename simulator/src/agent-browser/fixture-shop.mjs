// The fixture shop the scripted planner sends the agent browser to: plain
// HTTP on a loopback port of its own (free per run), a few pages built to
// catch driver faults, and a log of what reached them (orders, trusted input,
// scroll positions, clicks on "I'm a human").
import { createServer } from 'node:http';
import { createServer as createSecureServer } from 'node:https';

const esc = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

// Every page reports the input the user (not a script) gave it.
const REPORTER = `<script>
(function () {
  function send(entry) {
    try { navigator.sendBeacon('/__fixture/log', JSON.stringify(entry)); } catch (e) {}
  }
  ['click', 'wheel', 'keydown'].forEach(function (type) {
    addEventListener(type, function (e) { if (e.isTrusted) send({ trusted: type }); }, true);
  });
  var t = null;
  addEventListener('scroll', function () {
    clearTimeout(t);
    t = setTimeout(function () { send({ scroll: { path: location.pathname, y: Math.round(scrollY) } }); }, 150);
  });
})();
</script>`;

function page(title, body) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${esc(title)}</title></head><body>${body}${REPORTER}</body></html>`;
}

const PAGES = {
  '/': () =>
    page(
      'Fixture Shop',
      `<h1>Fixture Shop</h1>
<form action="/search"><input name="q" placeholder="Search products"><button>Search</button></form>
<p><a href="/catalogue" target="_blank">Catalogue</a> <a href="/contact" target="_blank">Contact</a></p>`,
    ),
  '/sale': () => page('Sale', '<h1>Sale</h1><p>Everything must go.</p><a href="/">Home</a>'),
  '/catalogue': () => page('Catalogue', '<h1>Catalogue</h1><a href="/product/trail-shoe-x2">Trail Shoe X2</a>'),
  '/contact': () => page('Contact', '<h1>Contact</h1><p>shop@fixture.invalid</p>'),
  '/product/trail-shoe-x2': () =>
    page(
      'Trail Shoe X2',
      `<h1>Trail Shoe X2</h1><p>€129.00</p>
<select aria-label="Size"><option value="">Choose…</option><option value="S">Small</option><option value="M"> medium </option><option value="L">Large</option></select>
<button id="add" disabled>Add to basket</button><p id="note"></p>
<script>
var size = document.querySelector('select'), add = document.getElementById('add');
size.addEventListener('change', function () { add.disabled = size.value === ''; });
add.addEventListener('click', function () {
  fetch('/basket/add', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ item: 'trail-shoe-x2', size: size.value }) })
    .then(function () { document.getElementById('note').textContent = 'Added to basket'; });
});
</script>`,
    ),
  '/blank': () => page('Blank', ''),
  '/long': () => {
    const para = 'Lorem ipsum dolor sit amet. '.repeat(10);
    let text = '';
    while (text.length < 10_000) text += para + '\n\n\n\n';
    const buttons = Array.from({ length: 200 }, (_, i) => `<button style="display:block;height:30px">Item ${i + 1}</button>`).join('');
    return page('Long', `<div style="white-space:pre-wrap">${esc(text.slice(0, 10_000))}</div>${buttons}`);
  },
  '/shadow': () =>
    page(
      'Shadow',
      `<div id="host"></div><iframe srcdoc="<button>Frame button</button>"></iframe>
<script>document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<button>Shadow button</button>';</script>`,
    ),
  '/human': () =>
    page(
      'Human check',
      `<button id="h">I'm a human</button><script>
document.getElementById('h').addEventListener('click', function (e) {
  navigator.sendBeacon('/__fixture/log', JSON.stringify({ human: e.isTrusted }));
  document.body.insertAdjacentHTML('beforeend', '<p>Thanks</p>');
});</script>`,
    ),
  '/throw': () =>
    page(
      'Throw',
      `<input aria-label="Trap"><script>
document.querySelector('input').focus = function () { throw new Error('boom'); };</script>`,
    ),
};

function basketPage(shop) {
  const line = shop.basket.map((b) => `<p>Trail Shoe X2 — Size ${esc(b.size)} — €129.00</p>`).join('');
  return page(
    'Basket',
    `<h1>Basket</h1>${line || '<p>Your basket is empty.</p>'}
<form method="post" action="/order"><input type="email" name="email" aria-label="Email" required><button type="submit">Place order</button></form>
<script>
// Like a framework-bound input: the instance ignores plain assignment; only the prototype's setter counts.
(function () {
  var input = document.querySelector('input[type=email]');
  var d = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
  Object.defineProperty(input, 'value', { configurable: true, get: function () { return d.get.call(this); }, set: function () {} });
})();
</script>`,
  );
}

async function readText(req, limit = 64 * 1024) {
  let text = '';
  for await (const chunk of req) {
    text += chunk;
    if (text.length > limit) throw new Error('too large');
  }
  return text;
}

export function createShopState() {
  return { orders: [], basket: [], trusted: { click: 0, wheel: 0, keydown: 0 }, scroll: [], human: [], nextOrder: 1001 };
}

/**
 * Starts the shop on a free loopback port; `origin` is where it answers.
 * `secure` ({cert, key, port}): the same shop over HTTPS on that loopback
 * port too, as https://shop.test where a test's own network and hosts file
 * send that name to loopback.
 */
export async function startFixtureShop({ secure } = {}) {
  let shop = createShopState();
  const handle = async (req, res) => {
    const url = new URL(req.url, 'http://shop.invalid');
    const html = (status, body) =>
      res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }).end(body);
    const json = (status, body) => res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));
    try {
      if (req.method === 'POST' && url.pathname === '/__fixture/log') {
        const entry = JSON.parse((await readText(req)) || '{}');
        if (typeof entry.trusted === 'string' && entry.trusted in shop.trusted) shop.trusted[entry.trusted] += 1;
        if (entry.scroll && typeof entry.scroll.y === 'number') shop.scroll.push({ path: String(entry.scroll.path), y: entry.scroll.y });
        if (typeof entry.human === 'boolean') shop.human.push({ trusted: entry.human });
        return json(200, {});
      }
      if (req.method === 'GET' && url.pathname === '/__fixture/log') return json(200, structuredClone(shop));
      if (req.method === 'POST' && url.pathname === '/__fixture/reset') {
        shop = createShopState();
        return json(200, {});
      }
      if (req.method === 'POST' && url.pathname === '/basket/add') {
        const { size } = JSON.parse((await readText(req)) || '{}');
        shop.basket.push({ item: 'trail-shoe-x2', size: String(size ?? '') });
        return json(200, { ok: true });
      }
      if (req.method === 'POST' && url.pathname === '/order') {
        const email = new URLSearchParams(await readText(req)).get('email') ?? '';
        const number = shop.nextOrder++;
        shop.orders.push({ number, email, items: shop.basket.splice(0) });
        return res.writeHead(303, { Location: `/order/${number}` }).end();
      }
      if (req.method !== 'GET') return html(405, page('Not allowed', ''));
      if (url.pathname === '/search') {
        const q = url.searchParams.get('q') ?? '';
        return html(
          200,
          page(
            `Search: ${q}`,
            `<h1>Results for ${esc(q)}</h1><a href="/product/trail-shoe-x2" target="_blank">Trail Shoe X2</a> <a href="/product/road-shoe">Road Shoe</a>`,
          ),
        );
      }
      if (url.pathname === '/basket') return html(200, basketPage(shop));
      const order = /^\/order\/(\d+)$/.exec(url.pathname);
      if (order && shop.orders.some((o) => String(o.number) === order[1])) {
        return html(200, page('Order confirmed', `<h1>Order confirmed</h1><p>Order number: ${order[1]}</p>`));
      }
      const numbered = /^\/p\/(\d{1,3})$/.exec(url.pathname);
      if (numbered) return html(200, page(`Page ${numbered[1]}`, `<h1>Page ${numbered[1]}</h1><a href="/">Home</a>`));
      const build = PAGES[url.pathname];
      if (build) return html(200, build());
      return html(404, page('Not found', '<p>Not found</p>'));
    } catch {
      if (!res.headersSent) json(400, { message: 'Bad request.' });
    }
  };
  const listen = (server, port) =>
    new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, '127.0.0.1', resolve);
    });
  const server = createServer(handle);
  const secureServer = secure ? createSecureServer({ cert: secure.cert, key: secure.key }, handle) : null;
  const servers = [server, secureServer].filter(Boolean);
  await listen(server, 0);
  try {
    if (secureServer) await listen(secureServer, secure.port);
  } catch (err) {
    server.close();
    throw err;
  }
  const origin = `http://127.0.0.1:${server.address().port}`;
  const securePort = secureServer?.address().port;
  return {
    origin,
    secureOrigin: secureServer ? `https://shop.test${securePort === 443 ? '' : `:${securePort}`}` : null,
    server,
    log: () => structuredClone(shop),
    reset: () => {
      shop = createShopState();
    },
    close: () =>
      Promise.all(
        servers.map(
          (s) =>
            new Promise((resolve) => {
              s.closeAllConnections?.();
              s.close(() => resolve());
            }),
        ),
      ),
  };
}
