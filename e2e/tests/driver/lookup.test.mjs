import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { act, driverSuite, nodeNamed, snapshot } from './harness.mjs';

const env = await driverSuite();

describe('open shadow roots and same-origin frames', () => {
  test('the snapshot reaches open roots and same-origin frames, in that order, and nothing else', async () => {
    const page = await env.open('shadow_frames.html');
    const snap = await snapshot(page);
    assert.deepEqual(
      snap.nodes.map((n) => n.name),
      ['top button', 'open shadow button', 'nested shadow field', 'frame field', 'frame button'],
    );
  });

  test('actions find elements inside an open shadow root and a same-origin frame by ref', async () => {
    const page = await env.open('shadow_frames.html');
    const snap = await snapshot(page);
    const frame = page.frame({ url: /frame_inner/ });

    const fill = await act(page, { kind: 'fill', ref: nodeNamed(snap, 'frame field').ref, text: 'in frame' });
    assert.equal(fill.ok, true);
    assert.equal(await frame.evaluate(() => document.querySelector('input').value), 'in frame');

    await act(page, { kind: 'click', ref: nodeNamed(snap, 'frame button').ref });
    assert.deepEqual(await frame.evaluate(() => window.events), ['click', 'submit']);

    await act(page, { kind: 'fill', ref: nodeNamed(snap, 'nested shadow field').ref, text: 'deep' });
    const deep = await page.evaluate(
      () =>
        document.getElementById('open-host').shadowRoot.getElementById('inner-host').shadowRoot.querySelector('input')
          .value,
    );
    assert.equal(deep, 'deep');
  });

  test('a ref planted in a closed root or a cross-origin frame is not found', async () => {
    const page = await env.open('shadow_frames.html');
    await snapshot(page);
    // Only the pages themselves can mark those elements; the driver must not
    // reach them even then.
    const cross = page.frame({ url: /frame_cross/ });
    await cross.evaluate(() => document.querySelector('button').setAttribute('data-vask-ref', 'e90'));
    await page.evaluate(() => window.closedRoot.querySelector('button').setAttribute('data-vask-ref', 'e91'));
    for (const ref of ['e90', 'e91']) {
      assert.deepEqual(await act(page, { kind: 'click', ref }), { ok: false, error: 'ref not found' });
    }
  });

  test('press_enter without a ref follows focus into a same-origin frame', async () => {
    const page = await env.open('shadow_frames.html');
    const frame = page.frame({ url: /frame_inner/ });
    await frame.focus('input');
    assert.equal((await act(page, { kind: 'press_enter' })).ok, true);
    assert.deepEqual(await frame.evaluate(() => window.events), ['keydown:frame field', 'submit']);
  });
});

describe('resolving a ref after the page re-rendered', () => {
  const snapThen = async (change) => {
    const page = await env.open('rerender.html');
    const snap = await snapshot(page);
    await page.evaluate(change);
    return { page, snap };
  };

  test('an element that lost its attribute but is still in the page resolves to itself', async () => {
    // Its label changed too, so only the node itself can answer.
    const { page, snap } = await snapThen(() => {
      const save = document.querySelector('.save');
      save.removeAttribute('data-vask-ref');
      save.textContent = 'Saving';
    });
    assert.equal((await act(page, { kind: 'click', ref: nodeNamed(snap, 'Save').ref })).ok, true);
    assert.deepEqual(await page.evaluate(() => window.clicks), ['old:Saving']);
  });

  // Templates that clone nodes carry the attribute over to the new node.
  const clonedPlaces = [
    ['a same-origin frame', 'frame button', (page) => page.frame({ url: /frame_inner/ }), false],
    ['an open shadow root', 'open shadow button', (page) => page.mainFrame(), true],
  ];
  for (const [where, name, frameOf, inShadow] of clonedPlaces) {
    test(`a clone that kept the attribute in ${where} is found by it, even with a new name`, async () => {
      const page = await env.open('shadow_frames.html');
      const snap = await snapshot(page);
      const frame = frameOf(page);
      await frame.evaluate((shadow) => {
        const root = shadow ? document.getElementById('open-host').shadowRoot : document;
        const old = root.querySelector('button');
        const copy = old.cloneNode(true);
        copy.textContent = 'renamed';
        copy.addEventListener('click', (e) => {
          e.preventDefault();
          window.copyClicked = true;
        });
        old.replaceWith(copy);
      }, inShadow);
      assert.equal((await act(page, { kind: 'click', ref: nodeNamed(snap, name).ref })).ok, true);
      assert.equal(await frame.evaluate(() => window.copyClicked), true);
    });
  }

  test('a replaced element resolves to the first visible one with the same role and name', async () => {
    const { page, snap } = await snapThen(() => {
      // A hidden twin comes first in document order; the visible one must win.
      const twin = document.createElement('button');
      twin.textContent = 'Save';
      twin.dataset.gen = 'hidden twin';
      twin.style.display = 'none';
      document.body.prepend(twin);
      window.rerender('.save', 'fresh');
    });
    assert.equal((await act(page, { kind: 'click', ref: nodeNamed(snap, 'Save').ref })).ok, true);
    assert.deepEqual(await page.evaluate(() => window.clicks), ['fresh']);
  });

  const unresolved = [
    ['a ref the registry does not hold', 'e99', () => {}],
    ['a replaced element whose name was empty', 'e2', () => window.rerender('.icon', 'fresh')],
    ['a replaced element whose name changed', 'e1', () => (window.rerender('.save', 'fresh').textContent = 'Saved')],
    ['a ref that is not of the form e<n>', 'e1"],a[href="#next', () => {}],
  ];
  for (const [what, ref, change] of unresolved) {
    test(`${what} is not found`, async () => {
      const { page } = await snapThen(change);
      assert.deepEqual(await act(page, { kind: 'click', ref }), { ok: false, error: 'ref not found' });
      assert.deepEqual(await page.evaluate(() => window.clicks), []);
    });
  }
});
