import { z } from 'zod';

// Without compiled parsers: zod otherwise probes `new Function`, which the window's content
// security policy forbids and reports as a violation. Every schema imports z from here, so this
// runs before the first one is built.
z.config({ jitless: true });

export { z };
