// The blue-invoice form: locating the detail rows, reading the form back, the project-name
// options, writing a row input the way a framework takes it, and the prompt after "发票开具". One
// function expression that receives the DOM helpers (K).
(function (K) {
  'use strict';

  const ROW_HEADER_TEXTS = ['序号', '项目名称', '规格型号', '税率/征收率'];
  const OPTIONS = '.auto-complete__list .auto-complete__item';
  const MESSAGES = '.t-message, .t-alert, .t-form__status, .t-input__extra, .t-form__help';

  const all = (root, selector) => Array.from(root.querySelectorAll(selector));
  const textOf = (el) => el.textContent || '';

  // Screen order: by top when two tops differ by more than 8 px, else by left.
  function screenOrder(a, b) {
    const ra = a.getBoundingClientRect();
    const rb = b.getBoundingClientRect();
    return Math.abs(ra.top - rb.top) > 8 ? ra.top - rb.top : ra.left - rb.left;
  }

  function rowHeader(body) {
    let header = null;
    let area = Infinity;
    for (const el of body.querySelectorAll('*')) {
      if (!K.isVisible(el)) continue;
      const text = K.collapse(textOf(el));
      if (!ROW_HEADER_TEXTS.every((t) => text.includes(t))) continue;
      const box = el.getBoundingClientRect();
      if (box.width * box.height < area) {
        area = box.width * box.height;
        header = el;
      }
    }
    return header;
  }

  const visibleFields = (body) => all(body, 'input, textarea')
    .filter((el) => K.isVisible(el) && !el.classList.contains('t-checkbox__former'));

  const centreY = (el) => {
    const box = el.getBoundingClientRect();
    return box.top + box.height / 2;
  };

  // The inputs level with an anchor (within 14 px of its vertical centre) from its left on,
  // ordered by left.
  function levelWith(fields, anchor, left, right) {
    const middle = centreY(anchor);
    return fields.filter((el) => {
      const box = el.getBoundingClientRect();
      return Math.abs(centreY(el) - middle) <= 14 && box.left >= left && box.left <= right;
    }).sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left);
  }

  // The visible leaf cell reading exactly the row number below the header, in its left part.
  function rowNumberCell(body, h, number) {
    const wanted = String(number);
    return all(body, 'td, th, div, span').find((el) => {
      if (el.children.length || K.collapse(textOf(el)) !== wanted || !K.isVisible(el)) return false;
      const box = el.getBoundingClientRect();
      return box.top >= h.bottom - 5 && box.left >= h.left - 10 && box.left <= h.left + 120;
    });
  }

  // The detail rows, each its inputs in screen order: 0 project name, 1 spec, 2 unit,
  // 3 quantity, 4 unit price, 5 amount, 6 tax rate, 7 tax amount. Rows are found by their row
  // numbers 1, 2, ... under the header; without numbers, the band under the header is one row;
  // without a header, the row of the first project-name input.
  function rows() {
    const body = document.body;
    if (!body) return [];
    const fields = visibleFields(body);
    const header = rowHeader(body);
    if (header) {
      const h = header.getBoundingClientRect();
      const found = [];
      for (let n = 1; ; n += 1) {
        const cell = rowNumberCell(body, h, n);
        if (!cell) break;
        found.push(levelWith(fields, cell, h.left - 10, h.right + 10));
      }
      if (found.length) return found;
      const band = fields.filter((el) => {
        const box = el.getBoundingClientRect();
        return box.top >= h.bottom - 5 && box.top <= h.bottom + 140 && box.left >= h.left - 10 && box.left <= h.right + 10;
      }).sort(screenOrder);
      return band.length ? [band] : [];
    }
    const project = all(body, 'input.blueinvoice-input.hwhyslwfwmc_0, input.hwhyslwfwmc_0')
      .filter(K.isVisible).sort(screenOrder)[0];
    if (!project) return [];
    return [levelWith(fields, project, project.getBoundingClientRect().left - 10, Infinity)];
  }

  function rowInputs(row) {
    return rows()[row || 0] || [];
  }

  const valueOf = (el) => (el && el.value != null ? String(el.value) : '');

  function lineState(inputs) {
    return {
      project_name: valueOf(inputs[0]), spec: valueOf(inputs[1]), unit: valueOf(inputs[2]),
      quantity: valueOf(inputs[3]), unit_price: valueOf(inputs[4]), amount: valueOf(inputs[5]),
      tax_rate: valueOf(inputs[6]), tax_amount: valueOf(inputs[7]),
    };
  }

  // The tax-inclusive total the site shows: the number after the currency sign in the smallest
  // visible element that reads "价税合计" with an amount; empty when none shows.
  function totalAmount() {
    const body = document.body;
    if (!body) return '';
    let best = null;
    let area = Infinity;
    for (const el of body.querySelectorAll('*')) {
      const text = K.collapse(textOf(el));
      if (!text.includes('价税合计') || !/[¥￥]\s*[0-9]/.test(text) || !K.isVisible(el)) continue;
      const box = el.getBoundingClientRect();
      if (box.width * box.height < area) {
        area = box.width * box.height;
        best = text;
      }
    }
    const match = best && best.match(/[¥￥]\s*([0-9][0-9,]*(?:\.[0-9]+)?)/);
    return match ? match[1].replace(/,/g, '') : '';
  }

  // The remark field: the first visible textarea after the visible label that reads "备注".
  function remarkField() {
    const body = document.body;
    if (!body) return null;
    const label = all(body, 'label, span, div, th, td')
      .find((el) => !el.children.length && K.collapse(textOf(el)) === '备注' && K.isVisible(el));
    if (!label) return null;
    return all(body, 'textarea').find((el) => K.isVisible(el) &&
      (label.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING)) || null;
  }

  function formState() {
    const remark = remarkField();
    return {
      lines: rows().map(lineState),
      total_amount: totalAmount(),
      remark_found: !!remark,
      remark: valueOf(remark),
      popup_visible: all(document, '.auto-complete__list').some(K.isVisible),
      messages: all(document, MESSAGES).filter(K.isVisible).map((el) => K.collapse(textOf(el))).filter(Boolean),
    };
  }

  // The buyer's name and taxpayer number: the first two inputs of the form's upper left.
  function buyerState() {
    const root = document.documentElement;
    const middle = (window.innerWidth || (root && root.clientWidth) || 1800) / 2;
    const inputs = all(document, 'input.blueinvoice-input, input.t-input__inner').filter((el) => {
      if (!K.isVisible(el)) return false;
      const box = el.getBoundingClientRect();
      return box.left < middle && box.top < 620;
    }).sort(screenOrder);
    return { client_name: valueOf(inputs[0]), tax_id: valueOf(inputs[1]) };
  }

  function visibleOptions() {
    return all(document, OPTIONS).filter(K.isVisible);
  }

  // The first visible option whose text is one of the expected texts, with its centre; or {}.
  function findOption(expected) {
    for (const option of visibleOptions()) {
      const text = K.collapse(textOf(option));
      if (expected.includes(text)) {
        const point = K.centre(option);
        return { text, x: point.x, y: point.y };
      }
    }
    return {};
  }

  function clickOption(text) {
    const option = visibleOptions().find((o) => K.collapse(textOf(o)) === text);
    return option ? K.optionClick(option) : false;
  }

  // Writes a row input through the native value setter with input and change events, which a
  // framework's binding takes like typing.
  function setRowInput(row, index, value) {
    const input = rowInputs(row)[index];
    if (!input) return false;
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
    input.blur();
    return true;
  }

  // The prompt that may follow "发票开具": absent, matched by a keyword (confirmed when it has a
  // confirm button) or unmatched (left alone).
  function submitPrompt(keywords) {
    const root = document.querySelector('.invoice-makeout-confirm-dialog') || document;
    const dialog = all(root, '.t-dialog')
      .find((d) => K.isVisibleOnScreen(d) && K.collapse(textOf(d)).includes('提示'));
    if (!dialog) return { status: 'absent', text: '', clicked: false };
    const text = K.collapse(textOf(dialog));
    if (!keywords.some((keyword) => keyword && text.includes(keyword))) {
      return { status: 'unmatched', text, clicked: false };
    }
    const button = all(dialog, 'button, .t-button').find((b) => K.isVisibleOnScreen(b) &&
      (String(b.className).includes('t-dialog__confirm') || K.collapse(textOf(b)) === '确定'));
    if (!button) return { status: 'matched', text, clicked: false };
    K.userClick(button, 'events');
    return { status: 'matched', text, clicked: true };
  }

  // Whether the seller part of the form (the second form block) names the taxpayer: "yes", "no",
  // or "unknown" on a page without that block.
  function sellerNamed(name) {
    const forms = document.querySelectorAll('form.form-list-wrap__form');
    if (forms.length < 2) return 'unknown';
    const seller = forms[1];
    const named = textOf(seller).includes(name) ||
      all(seller, 'input, textarea').some((field) => valueOf(field).includes(name));
    return named ? 'yes' : 'no';
  }

  return { rows, rowInputs, formState, buyerState, findOption, clickOption, setRowInput, submitPrompt, sellerNamed };
})
