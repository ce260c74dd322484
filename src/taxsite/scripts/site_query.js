// The site's invoice query (发票查询): its filter inputs and the result body that a search or a page
// change puts up. A body already read is marked, so that a wait for the next result never takes
// the one before it; hidden copies that the page leaves behind are never read. One function
// expression that receives the DOM helpers (K).
(function (K) {
  'use strict';

  const SEEN = 'data-kestrova-seen';
  const BODY = '.query-result-body';

  function bodies() {
    return Array.from(document.querySelectorAll(BODY));
  }

  function cell(row, name) {
    const el = row.querySelector('td.' + name);
    return el ? K.collapse(el.textContent) : '';
  }

  // Marks every result body now on the page as read; answers how many there were.
  function markResults() {
    const found = bodies();
    found.forEach((el) => el.setAttribute(SEEN, '1'));
    return found.length;
  }

  // The displayed result body that came after the last markResults and is done loading:
  // {state: 'rows', page, pages, rows: [...]}, {state: 'empty'} or {state: 'error', text}; null
  // while there is none.
  function freshResult() {
    const body = bodies().find((el) => !el.hasAttribute(SEEN) && !el.hasAttribute('data-stale') &&
      K.isVisible(el) && !el.classList.contains('query-loading') && !el.classList.contains('query-hint'));
    if (!body) return null;
    if (body.classList.contains('query-empty')) return { state: 'empty' };
    if (body.classList.contains('query-error')) return { state: 'error', text: K.collapse(body.textContent) };
    const rows = Array.from(body.querySelectorAll('tr.query-row')).map((row) => ({
      invoice_number: cell(row, 'col-number'),
      issued_at: cell(row, 'col-time'),
      buyer_name: cell(row, 'col-buyer'),
      buyer_tax_id: cell(row, 'col-tax-id'),
      total_amount: cell(row, 'col-amount'),
    }));
    return {
      state: 'rows',
      page: Number(body.getAttribute('data-page')) || 1,
      pages: Number(body.getAttribute('data-pages')) || 1,
      rows,
    };
  }

  return { markResults, freshResult };
})
