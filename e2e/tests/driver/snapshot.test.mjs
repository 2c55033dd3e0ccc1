import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { act, driverSuite, nodeNamed, snapshot } from './harness.mjs';

const env = await driverSuite();

describe('snapshot record', () => {
  test('a page without controls gives an empty record', async () => {
    const page = await env.open('empty.html');
    const snap = await snapshot(page);
    assert.deepEqual(snap, {
      url: `${env.origin}/empty.html`,
      title: 'Nothing to press',
      nodes: [],
      count: 0,
      shown: 0,
      truncated: false,
    });
  });

  test('200 buttons, 50 in view: visible first in document order, capped at 160', async () => {
    const page = await env.open('buttons.html');
    const snap = await snapshot(page);
    assert.equal(snap.count, 200);
    assert.equal(snap.shown, 160);
    assert.equal(snap.truncated, true);
    assert.equal(snap.nodes.length, 160);

    const inView = [];
    const offScreen = [];
    for (let i = 0; i < 200; i++) (i % 4 === 0 ? inView : offScreen).push(i);
    const expected = [...inView, ...offScreen.slice(0, 110)];
    assert.deepEqual(
      snap.nodes.map((n) => [n.ref, n.name, n.vp]),
      expected.map((i) => [`e${i + 1}`, `b${i}`, i % 4 === 0 ? 1 : undefined]),
    );

    const marks = await page.evaluate(() => ({
      attrs: [...document.querySelectorAll('button')].map((b) => b.getAttribute('data-vask-ref')),
      reg: Object.keys(window.__vask_reg).length,
      lastIsElement: window.__vask_reg.e200.el === document.querySelectorAll('button')[199],
    }));
    assert.deepEqual(marks.attrs, Array.from({ length: 200 }, (_, i) => `e${i + 1}`));
    assert.equal(marks.reg, 200);
    assert.equal(marks.lastIsElement, true);
  });

  test('a second snapshot of an unchanged page gives the same refs; a changed page renumbers', async () => {
    const page = await env.open('fields.html');
    const first = await snapshot(page);
    const second = await snapshot(page);
    assert.deepEqual(second.nodes, first.nodes);

    await page.evaluate(() => document.getElementById('untyped').remove());
    const third = await snapshot(page);
    assert.equal(third.count, first.count - 1);
    assert.equal(nodeNamed(third, 'plain text').ref, 'e1');
  });
});

describe('visibility', () => {
  test('hidden and zero-size elements are skipped and take no number', async () => {
    const page = await env.open('visibility.html');
    const snap = await snapshot(page);
    assert.deepEqual(
      snap.nodes.map((n) => [n.ref, n.name, n.vp ?? 0]),
      [
        ['e1', 'first', 1],
        ['e2', 'after display none', 1],
        ['e3', 'zero width', 1],
        ['e4', 'transparent', 1],
        ['e5', 'off to the left', 0],
        ['e6', 'far below', 0],
        ['e7', 'touching top edge', 0],
      ].sort((a, b) => b[2] - a[2]),
    );
    assert.equal(snap.count, 7);
  });

  test('a ref left on an element that is now skipped is cleared', async () => {
    const page = await env.open('visibility.html');
    await snapshot(page);
    await page.evaluate(() => (document.querySelector('button').style.display = 'none'));
    const snap = await snapshot(page);
    assert.equal(nodeNamed(snap, 'after display none').ref, 'e1');
    const holders = await page.evaluate(() =>
      [...document.querySelectorAll('[data-vask-ref="e1"]')].map((e) => e.textContent),
    );
    assert.deepEqual(holders, ['after display none']);

    // The action on e1 reaches the element that now holds it.
    await page.evaluate(() =>
      document.querySelectorAll('button').forEach((b) => (b.onclick = () => (window.clicked = b.textContent))),
    );
    assert.equal((await act(page, { kind: 'click', ref: 'e1' })).ok, true);
    assert.equal(await page.evaluate(() => window.clicked), 'after display none');
  });
});

describe('node fields', () => {
  let snap;
  before(async () => {
    const page = await env.open('fields.html');
    snap = await snapshot(page);
  });

  test('itype: the lower-cased type, absent for text and for no type', () => {
    const cases = [
      ['untyped', undefined],
      ['plain text', undefined],
      ['mail', 'email'],
      ['phone', 'tel'],
      ['agree', 'checkbox'],
      ['Send it', 'submit'],
      ['How many', 'number'],
      ['Notes', undefined],
    ];
    for (const [name, itype] of cases) {
      const node = nodeNamed(snap, name);
      assert.ok(node, name);
      assert.equal(node.itype, itype, name);
      assert.equal('itype' in node, itype !== undefined, name);
    }
  });

  test('options: first 25 trimmed texts, empty ones dropped, only on selects', () => {
    const selects = snap.nodes.filter((n) => n.role === 'combobox');
    assert.equal(selects.length, 2);
    assert.deepEqual(
      selects[0].options,
      Array.from({ length: 25 }, (_, i) => `Option ${i + 1}`),
    );
    assert.deepEqual(selects[1].options, ['One', 'Two']);
    assert.ok(snap.nodes.filter((n) => n.role !== 'combobox').every((n) => !('options' in n)));
  });

  test('dis: the disabled property or aria-disabled exactly "true"', () => {
    assert.equal(nodeNamed(snap, 'off').dis, 1);
    assert.equal(nodeNamed(snap, 'aria off').dis, 1);
    assert.ok(!('dis' in nodeNamed(snap, 'aria on')));
  });

  test('roles', () => {
    const cases = [
      ['untyped', 'textbox'],
      ['agree', 'checkbox'],
      ['choice', 'radio'],
      ['Send it', 'textbox'],
      ['Notes', 'textbox'],
      ['empty role', 'button'],
      ['span link', 'link'],
      ['editable text', 'div'],
    ];
    for (const [name, role] of cases) assert.equal(nodeNamed(snap, name)?.role, role, name);
  });

  test('names: white space collapsed, cut to 100, blank label wins, later sources as fallback', () => {
    const names = snap.nodes.map((n) => n.name);
    assert.ok(names.includes('spread over several lines'));
    assert.ok(names.includes('label with gaps'));
    assert.ok(names.includes('x'.repeat(100)));
    assert.ok(names.includes('just a title'));
    assert.ok(names.includes('only-name'));
    assert.ok(!names.some((n) => n.includes('text behind blank label')));
    assert.ok(snap.nodes.some((n) => n.role === 'button' && n.name === ''));
    assert.ok(names.every((n) => n.length <= 100));
  });
});
