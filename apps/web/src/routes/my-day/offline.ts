import { cachePolicy } from '../../lib/offline/controller.ts';
import { reduceForDevice, type MyDay } from './model.ts';

cachePolicy.register({
  module: 'mi-dia',
  roots: ['my-day'],
  // People lists are never kept; a day keeps only the sections that are safe on the device.
  select: (key, data) => (key[1] === 'people' || !data ? undefined : reduceForDevice(data as MyDay)),
});
