// The page as support sees it in a failure record: the document's HTML with what was typed into
// its fields, but without script code, password or hidden field values, or the values of address
// parameters that may carry a secret. One function expression that receives the DOM helpers (K).
(function (K) {
  'use strict';

  const URL_ATTRIBUTES = ['href', 'src', 'action', 'data-url'];

  // sensitive: a regular expression source matched against parameter names (case-insensitive).
  function redactAddress(address, sensitive) {
    const pattern = new RegExp(sensitive, 'i');
    return String(address).replace(/([?&;#])([^=&#;?]+)=([^&#;?]*)/g,
      (whole, lead, name) => (pattern.test(name) ? lead + name + '=***' : whole));
  }

  function isSecretField(el) {
    const type = (el.getAttribute('type') || '').toLowerCase();
    return type === 'password' || type === 'hidden';
  }

  function pageHtml(sensitive) {
    const live = Array.from(document.querySelectorAll('input, textarea, select'));
    const copy = document.documentElement.cloneNode(true);
    const copies = Array.from(copy.querySelectorAll('input, textarea, select'));
    copies.forEach((el, i) => {
      const source = live[i];
      if (el.tagName === 'INPUT' && isSecretField(el)) {
        el.removeAttribute('value');
      } else if (el.tagName === 'INPUT' && source) {
        el.setAttribute('value', String(source.value == null ? '' : source.value));
      } else if (el.tagName === 'TEXTAREA' && source) {
        el.textContent = String(source.value == null ? '' : source.value);
      }
    });
    for (const script of copy.querySelectorAll('script')) script.textContent = '';
    for (const el of copy.querySelectorAll('*')) {
      for (const name of URL_ATTRIBUTES) {
        const value = el.getAttribute(name);
        if (value) el.setAttribute(name, redactAddress(value, sensitive));
      }
    }
    return '<!DOCTYPE html>\n' + copy.outerHTML;
  }

  return { pageHtml };
})
