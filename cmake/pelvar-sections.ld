/* Linker script addition for pelvar (lld, ELF): the start-up code and the string
   functions' call slots before .text, next to the code laid out first, instead of
   after it, where their first call maps 64 KiB of code nothing else uses. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;
SECTIONS {
  .gcc_except_table : { *(.gcc_except_table .gcc_except_table.*) }
} INSERT AFTER .eh_frame;
