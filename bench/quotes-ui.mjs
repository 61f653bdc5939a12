// A draft of 500 lines in the quote editor, in headless Chromium against a real tesela-api: long
// main-thread tasks (over 50 ms) while it opens, while typing in a line and while moving a line.
import { openChromium, reportLongTasks as report, signIn, startSeededServer, takeLongTasks } from './support.mjs';

const LINES = Number(process.env.BENCH_QUOTE_LINES ?? 500);
const TSLP = 'c0000000-0000-4000-8000-000000000001';
const server = await startSeededServer(0);
const browser = await openChromium();
const page = await browser.context.newPage();
const longTasks = () => takeLongTasks(page);

async function call(path, method = 'GET', data) {
  const csrf = (await page.context().cookies()).find((c) => c.name === 'tsl_csrf')?.value ?? '';
  const res = await page.request.fetch(`${server.base}${path}`, {
    method,
    data,
    headers: { 'X-Company-Id': TSLP, 'X-CSRF-Token': csrf, 'Idempotency-Key': crypto.randomUUID() },
  });
  if (!res.ok()) throw new Error(`${method} ${path}: ${res.status()} ${await res.text()}`);
  return res.json();
}

try {
  await signIn(page, server.base);
  const [client] = (await call('/api/v1/crm/company-contacts?limit=1&deleted=false')).items;
  const rate = (await call('/api/v1/catalog/tax-rates')).items.find((r) => r.isDefault)?.id ?? null;
  const items = Array.from({ length: LINES }, (_, i) => ({
    catalogItemId: null,
    description: `Concepto ${i + 1}`,
    unit: 'servicio',
    quantity: String((i % 7) + 1),
    unitPrice: `${100 + i}.335`,
    discountPct: String(i % 15),
    taxRateId: rate,
    unitCost: `${50 + i}`,
  }));
  const quote = await call('/api/v1/quotes', 'POST', { title: 'Banco de pruebas', companyContactId: client.id, currency: 'MXN', items });
  await page.goto(`${server.base}/c/tesela-producciones/cotizaciones/${quote.id}`);
  await page.getByTestId(`importe-${LINES}`).waitFor();
  await page.waitForTimeout(1000);
  report(`Cotización de ${LINES} conceptos, al abrir`, await longTasks());

  const quantity = page.getByLabel(`Cant. del concepto ${Math.ceil(LINES / 2)}`);
  await quantity.click();
  await quantity.press('End');
  await quantity.pressSequentially('123', { delay: 60 });
  await page.waitForTimeout(1500);
  report(`Cotización de ${LINES} conceptos, al teclear una cantidad y recibir el cálculo`, await longTasks());

  await page.getByRole('button', { name: 'Bajar el concepto 1', exact: true }).click();
  await page.waitForTimeout(1500);
  report(`Cotización de ${LINES} conceptos, al mover un concepto`, await longTasks());
} finally {
  await browser.close();
  server.stop();
}
