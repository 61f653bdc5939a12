import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import Ajv2020 from 'ajv/dist/2020.js';
import addFormats from 'ajv-formats';
import { parse } from 'yaml';
import { expect } from 'vitest';

const document = parse(readFileSync(resolve(__dirname, '../../../packages/contracts/openapi.yaml'), 'utf8'));
const ajv = new Ajv2020({ strict: false, allErrors: true });
addFormats(ajv);
ajv.addSchema({ $id: 'openapi', components: document.components });

type Method = 'get' | 'post' | 'put' | 'patch' | 'delete';

/** Checks an answer against the response schema that openapi.yaml declares for it. */
export async function expectMatchesContract(method: Method, pathTemplate: string, response: Response) {
  const operation = document.paths?.[pathTemplate]?.[method];
  expect(operation, `${method.toUpperCase()} ${pathTemplate} no está en openapi.yaml`).toBeTruthy();
  const declared = resolveRef(operation.responses?.[String(response.status)] ?? operation.responses?.default);
  expect(declared, `${method.toUpperCase()} ${pathTemplate} no declara la respuesta ${response.status}`).toBeTruthy();
  const text = await response.clone().text();
  const schema = declared.content?.['application/json']?.schema;
  if (!schema) {
    expect(text).toBe('');
    return undefined;
  }
  const body = JSON.parse(text);
  const validate = ajv.compile(rewriteRefs(schema) as object);
  const ok = validate(body);
  expect(ok, `${method.toUpperCase()} ${pathTemplate} ${response.status}: ${ajv.errorsText(validate.errors)}\n${text}`).toBe(true);
  return body;
}

/** Follows a local `$ref` such as `#/components/responses/Error`. */
function resolveRef(node: any): any {
  if (!node?.$ref) return node;
  return String(node.$ref)
    .replace(/^#\//, '')
    .split('/')
    .reduce((at: any, key: string) => at?.[key], document);
}

function rewriteRefs(node: unknown): unknown {
  if (Array.isArray(node)) return node.map(rewriteRefs);
  if (node && typeof node === 'object') {
    return Object.fromEntries(
      Object.entries(node).map(([k, v]) => [k, k === '$ref' && typeof v === 'string' ? `openapi${v}` : rewriteRefs(v)]),
    );
  }
  return node;
}
