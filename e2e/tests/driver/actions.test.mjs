import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { act, driverSuite, nodeNamed, snapshot } from './harness.mjs';

const env = await driverSuite();

// Opens the forms fixture, snapshots it and returns a lookup from an
// element's name to its ref.
async function openForms() {
  const page = await env.open('forms.html');
  const snap = await snapshot(page);
  const ref = (name) => {
    const node = nodeNamed(snap, name);
    assert.ok(node, `no node named ${name}`);
    return node.ref;
  };
  const log = () => page.evaluate(() => window.log.splice(0));
  const value = (label) => page.evaluate((l) => document.querySelector(`[aria-label="${l}"]`).value, label);
  return { page, snap, ref, log, value };
}

const FORMS_URL = () => `${env.origin}/forms.html`;

describe('fill and type', () => {
  const cases = [
    ['fill', 'name', 'xyz', 'xyz'],
    ['type', 'name', 'xyz', 'abcxyz'],
    ['fill', 'notes', 'xyz', 'xyz'],
    ['type', 'notes', 'xyz', 'abcxyz'],
    ['fill', 'name', undefined, ''],
  ];
  for (const [kind, field, text, expected] of cases) {
    test(`${kind} ${JSON.stringify(text)} into ${field} holding abc gives ${JSON.stringify(expected)}`, async () => {
      const f = await openForms();
      assert.deepEqual(await act(f.page, { kind, ref: f.ref(field), text }), { ok: true, url: FORMS_URL() });
      assert.equal(await f.value(field), expected);
      assert.deepEqual(await f.log(), [`input:${field}`, `change:${field}`]);
      assert.equal(await f.page.evaluate(() => document.activeElement.getAttribute('aria-label')), field);
    });
  }

  test('a field whose value a framework tracks sees the new value', async () => {
    const f = await openForms();
    await act(f.page, { kind: 'fill', ref: f.ref('bound'), text: 'seen' });
    assert.equal(await f.page.evaluate(() => window.boundState), 'seen');
  });

  const editable = [
    ['fill', 'new words', 'new words'],
    ['type', ' more', 'old text more'],
    ['fill', '', ''],
  ];
  for (const [kind, text, expected] of editable) {
    test(`${kind} on a content-editable changes the text shown to ${JSON.stringify(expected)}`, async () => {
      const f = await openForms();
      assert.equal((await act(f.page, { kind, ref: f.ref('editor'), text })).ok, true);
      const shown = await f.page.evaluate(() => document.querySelector('[aria-label="editor"]').textContent);
      assert.equal(shown, expected);
      assert.deepEqual(await f.log(), ['input:editor', 'change:editor']);
    });
  }
});

describe('select', () => {
  const picks = [
    ['by value', { value: 'fr' }, 'fr'],
    ['by text ignoring case and blanks at the ends', { value: 'Germany' }, 'de'],
    ['by text when value is empty', { value: '', text: '  France ' }, 'fr'],
    ['by value before another option\'s text', { value: 'Spain' }, 'Spain'],
  ];
  for (const [what, args, expected] of picks) {
    test(`select ${what}`, async () => {
      const f = await openForms();
      assert.deepEqual(await act(f.page, { kind: 'select', ref: f.ref('country'), ...args }), {
        ok: true,
        url: FORMS_URL(),
      });
      assert.equal(await f.value('country'), expected);
      assert.deepEqual(await f.log(), ['input:country', 'change:country']);
    });
  }

  test('an option that does not exist leaves the list as it was and fails', async () => {
    const f = await openForms();
    await act(f.page, { kind: 'select', ref: f.ref('country'), value: 'fr' });
    await f.log();
    assert.deepEqual(await act(f.page, { kind: 'select', ref: f.ref('country'), value: 'Italy' }), {
      ok: false,
      error: 'option not found',
    });
    assert.equal(await f.value('country'), 'fr');
    assert.deepEqual(await f.log(), []);
  });

  test('a combobox that is not a list takes the wanted text as its value', async () => {
    const f = await openForms();
    assert.equal((await act(f.page, { kind: 'select', ref: f.ref('city'), value: ' Paris ' })).ok, true);
    assert.equal(await f.value('city'), 'Paris');
    assert.deepEqual(await f.log(), ['input:city', 'change:city']);
  });
});

describe('press_enter', () => {
  const keys = (label) => ['keydown', 'keypress', 'keyup'].map((t) => `${t}:Enter:Enter:13:13:true:${label}`);
  // `ref` names the element whose ref is sent; `raw` is sent as it stands.
  const cases = [
    ['no ref: the focused field, and its form submits', {}, 'name', [...keys('name'), 'submit:main-form']],
    ['a ref that does not resolve falls back to focus', { raw: 'e999' }, 'name', [...keys('name'), 'submit:main-form']],
    ['a ref: that element, whatever has focus', { ref: 'name' }, 'loose button', [...keys('name'), 'submit:main-form']],
    ['validation runs: an empty required field blocks the submit', { ref: 'required' }, null, keys('required')],
    ['an element outside any form gets only the keys', { ref: 'loose button' }, null, keys('loose button')],
    ['nothing focused: the body gets the keys', {}, null, keys('BODY')],
  ];
  for (const [what, target, focus, expected] of cases) {
    test(what, async () => {
      const f = await openForms();
      if (focus) await f.page.focus(`[aria-label="${focus}"]`);
      const ref = target.ref ? f.ref(target.ref) : target.raw;
      assert.deepEqual(await act(f.page, { kind: 'press_enter', ref }), { ok: true, url: FORMS_URL() });
      assert.deepEqual(await f.log(), expected);
    });
  }
});

describe('click and scroll', () => {
  test('click scrolls the element to the middle of the view and clicks it', async () => {
    const f = await openForms();
    assert.deepEqual(await act(f.page, { kind: 'click', ref: f.ref('far button') }), { ok: true, url: FORMS_URL() });
    assert.deepEqual(await f.log(), ['click:far']);
    const box = await f.page.evaluate(() => document.getElementById('far').getBoundingClientRect().top);
    assert.ok(box > 200 && box < 400, `button top at ${box}`);
  });

  test('an exception from the page\'s own handler reaches the caller', async () => {
    const f = await openForms();
    await f.page.evaluate(() => {
      document.getElementById('loose').click = () => {
        throw new Error('click broke');
      };
    });
    await assert.rejects(act(f.page, { kind: 'click', ref: f.ref('loose button') }), /click broke/);
  });

  const scrolls = [
    ['up by 600', { scrollY: -600 }, 1400],
    ['down by 250', { scrollY: 250 }, 2250],
    ['without numbers: nowhere', {}, 2000],
  ];
  for (const [what, args, expected] of scrolls) {
    test(`scroll ${what}`, async () => {
      const f = await openForms();
      await f.page.evaluate(() => window.scrollTo(0, 2000));
      assert.deepEqual(await act(f.page, { kind: 'scroll', ...args }), { ok: true, url: FORMS_URL() });
      assert.equal(await f.page.evaluate(() => window.scrollY), expected);
    });
  }
});

describe('failures', () => {
  const kinds = ['click', 'fill', 'type', 'select'];
  for (const kind of kinds) {
    test(`${kind} with a ref that does not resolve fails and changes nothing`, async () => {
      const f = await openForms();
      const before = await f.page.evaluate(() => document.body.innerHTML);
      for (const ref of ['e999', undefined, '']) {
        assert.deepEqual(await act(f.page, { kind, ref, text: 'x', value: 'fr' }), {
          ok: false,
          error: 'ref not found',
        });
      }
      assert.equal(await f.page.evaluate(() => document.body.innerHTML), before);
      assert.deepEqual(await f.log(), []);
    });
  }

  test('an unknown kind fails and changes nothing', async () => {
    const f = await openForms();
    for (const record of [{ kind: 'hover', ref: f.ref('loose button') }, { ref: f.ref('name') }, undefined]) {
      assert.deepEqual(await act(f.page, record), { ok: false, error: 'unknown action' });
    }
    assert.deepEqual(await f.log(), []);
  });
});

describe('secrets', () => {
  test('a typed password never appears in the snapshot', async () => {
    const f = await openForms();
    const secret = 'hunter2-Zq9';
    await act(f.page, { kind: 'fill', ref: f.ref('password'), text: secret });
    await f.page.fill('[aria-label="shown password"]', `${secret}-typed`);
    await f.page.evaluate(() => {
      // A field without labels still must not fall back to its value.
      const bare = document.createElement('input');
      bare.type = 'password';
      bare.value = 'bare-secret';
      document.body.prepend(bare);
    });
    const snap = await snapshot(f.page);
    const json = JSON.stringify(snap);
    assert.ok(!json.includes(secret) && !json.includes('bare-secret'), json);
    assert.equal(await f.value('password'), secret);
    assert.equal(nodeNamed(snap, 'password').itype, 'password');
    assert.ok(nodeNamed(snap, 'shown password'));
    assert.deepEqual(
      snap.nodes.filter((n) => n.itype === 'password').map((n) => n.name),
      ['', 'password'],
    );
    const registryNames = await f.page.evaluate(() => Object.values(window.__vask_reg).map((r) => r.name));
    assert.ok(!registryNames.some((n) => n.includes('hunter2') || n.includes('bare-secret')));
  });

  test('card number, code and expiry values stay out of the snapshot; their labels name them', async () => {
    const f = await openForms();
    const values = { 'cc-number': '4242424242424242', 'cc-csc': 'csc-737', 'cc-exp': '12/34', 'cc-exp-month': 'month-12', 'cc-exp-year': 'year-2034', 'billing cc-number': '5555444433331111' };
    await f.page.evaluate((fields) => {
      for (const [autocomplete, value] of Object.entries(fields)) {
        const input = document.createElement('input');
        input.setAttribute('autocomplete', autocomplete);
        if (autocomplete === 'cc-number') input.setAttribute('aria-label', 'Card number');
        input.value = value;
        document.body.prepend(input);
      }
    }, values);
    const json = JSON.stringify(await snapshot(f.page));
    for (const value of Object.values(values)) assert.ok(!json.includes(value), `${value} in ${json}`);
    assert.ok(nodeNamed(await snapshot(f.page), 'Card number'));
  });
});
