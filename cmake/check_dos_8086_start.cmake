# Fails when the start-up code that runs before the processor is known (from _start to
# start_386, the refusals included) holds an instruction an 8086 or 8088 lacks: the prefixes 64h
# to 67h (FS, GS, operand and address size), the 0Fh opcodes, and what the 186 and 286 added
# (60h to 6Fh, C0h, C1h, C8h, C9h). Such a byte would run as garbage on the machines that check
# is there to refuse.
# Run as: cmake -DELF=<file.elf> -DNM=<nm> -DOBJDUMP=<objdump> -P check_dos_8086_start.cmake
cmake_minimum_required(VERSION 3.21)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
foreach(name IN ITEMS _start start_386)
  if(NOT symbols MATCHES "([0-9a-f]+) [Tt] ${name}\n")
    message(FATAL_ERROR "${ELF}: no symbol ${name} to bound the start-up code with")
  endif()
  set(${name} 0x${CMAKE_MATCH_1})
endforeach()
execute_process(
  COMMAND ${OBJDUMP} -d -m i8086 --start-address=${_start} --stop-address=${start_386} ${ELF}
  OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" lines "${listing}")
set(prefixes 26 2e 36 3e f0 f2 f3)
set(count 0)
foreach(line IN LISTS lines)
  # An instruction's first line: address, bytes, mnemonic; a long one's further bytes come alone.
  if(NOT line MATCHES "^ *([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$")
    continue()
  endif()
  set(address ${CMAKE_MATCH_1})
  set(text ${CMAKE_MATCH_3})
  string(STRIP "${CMAKE_MATCH_2}" bytes)
  string(REPLACE " " ";" bytes "${bytes}")
  math(EXPR count "${count} + 1")
  # The opcode: the first byte that is no segment, LOCK or REP prefix (an 8086 has those).
  set(opcode "")
  foreach(byte IN LISTS bytes)
    if(NOT byte IN_LIST prefixes)
      set(opcode ${byte})
      break()
    endif()
  endforeach()
  if(opcode MATCHES "^(0f|6[0-9a-f]|c0|c1|c8|c9)$" OR text MATCHES "bad")
    message(SEND_ERROR "${ELF}: at ${address}, before the processor check: ${text} (${opcode}h is not an 8086's)")
    set(failed TRUE)
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${ELF}: no start-up code found between _start and start_386")
endif()
if(failed)
  message(FATAL_ERROR "the start-up code runs an instruction an 8086 lacks before it checks the processor")
endif()
