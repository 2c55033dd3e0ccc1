// The three list shapes area routes answer with.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { cursorPage, metaPage, plainPage } from '../src/paging.mjs';

const items = Array.from({ length: 23 }, (_, i) => ({ id: i + 1 }));
const q = (text) => new URLSearchParams(text);
const ids = (page) => page.data.map((x) => x.id);

describe('page and per_page', () => {
  const CASES = [
    // query, expected ids, current page, per page, last page
    ['', [1, 15], 1, 15, 2],
    ['page=2', [16, 23], 2, 15, 2],
    ['page=3&per_page=10', [21, 23], 3, 10, 3],
    ['page=9&per_page=10', [], 9, 10, 3],
    ['per_page=500', [1, 23], 1, 100, 1],
    ['page=0&per_page=-4', [1, 15], 1, 15, 2],
    ['page=abc&per_page=2.5', [1, 15], 1, 15, 2],
  ];
  test('meta and plain paginators agree on the slice and the page counts', () => {
    for (const [query, [first, last], current, perPage, lastPage] of CASES) {
      const meta = metaPage(items, q(query));
      const plain = plainPage(items, q(query));
      const want = first === undefined ? [] : items.slice(first - 1, last).map((x) => x.id);
      assert.deepEqual(ids(meta), want, query);
      assert.deepEqual(ids(plain), want, query);
      assert.deepEqual(meta.meta, { current_page: current, last_page: lastPage, per_page: perPage, total: 23 }, query);
      assert.deepEqual([plain.current_page, plain.per_page, plain.last_page, plain.total], [current, perPage, lastPage, 23], query);
      assert.deepEqual([plain.from, plain.to], want.length ? [want[0], want.at(-1)] : [null, null], query);
    }
  });

  test('an empty list has one empty last page', () => {
    const meta = metaPage([], q(''));
    assert.deepEqual(meta, { data: [], meta: { current_page: 1, last_page: 1, per_page: 15, total: 0 } });
  });
});

describe('cursor', () => {
  test('walking next_cursor visits every item once and ends with has_more false', () => {
    const seen = [];
    let cursor = '';
    for (let guard = 0; guard < 10; guard++) {
      const page = cursorPage(items, q(`per_page=10${cursor ? `&cursor=${cursor}` : ''}`));
      seen.push(...ids(page));
      if (!page.has_more) {
        assert.equal(page.next_cursor, null);
        break;
      }
      cursor = page.next_cursor;
    }
    assert.deepEqual(
      seen,
      items.map((x) => x.id),
    );
  });

  test('a cursor that is not one of ours starts from the beginning', () => {
    for (const cursor of ['garbage', Buffer.from('{"o":-3}').toString('base64url')]) {
      assert.deepEqual(ids(cursorPage(items, q(`per_page=2&cursor=${cursor}`))), [1, 2], cursor);
    }
  });
});
