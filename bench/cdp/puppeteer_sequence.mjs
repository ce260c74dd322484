// The same step sequence as cdp_sequence_bench.cpp, driven by puppeteer-core over the same
// browser's debugging port. Usage: node puppeteer_sequence.mjs <port> <url> <iterations>
import puppeteer from 'puppeteer-core';

const [port, url, iterations] = process.argv.slice(2);
const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
const [page] = await browser.pages();
await page.goto(url, { waitUntil: 'load' });

const times = [];
for (let i = 0; i < Number(iterations); i++) {
  const start = process.hrtime.bigint();
  const hall = await page.waitForSelector('::-p-text(发票业务)', { timeout: 1000 });
  await hall.evaluate((el) => el.textContent);
  await page.waitForSelector('xpath///tr[contains(@class, "el-table__row")]/td[2]', { timeout: 1000 });
  await (await page.waitForSelector('#go', { timeout: 1000 })).click();
  const input = await page.waitForSelector('#name', { timeout: 1000 });
  // The same protocol operation as the library's type (Input.insertText after focusing).
  await input.focus();
  await page.keyboard.sendCharacter('abcdefghij0123456789');
  await page.evaluate(() => document.title);
  times.push(Number(process.hrtime.bigint() - start) / 1000);
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({
  median_us: times[Math.floor(times.length / 2)],
  p90_us: times[Math.floor(times.length * 9 / 10)],
}));
await browser.disconnect();
